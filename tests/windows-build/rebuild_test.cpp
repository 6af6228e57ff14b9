// The Windows executable built again, as a user builds it from a copy of
// the sources: the same bytes from another folder, whatever its name and the
// length of its path, and an edit that reaches the exe at the next build.

#include "build.hpp"
#include "cases.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"
#include "wine.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

class WindowsRebuild : public ::testing::Test {
protected:
    void SetUp() override { PERIMETER_REQUIRE({PERIMETER_EXE, wine::needs_mingw}); }
};

// Built as someone who only builds it would, from a copy of the sources.
std::string build_in(const std::string& folder)
{
    return build::program_from_copy(folder, {"--toolchain", PERIMETER_WINDOWS_TOOLCHAIN},
                                    "perimeter.exe");
}

TEST_F(WindowsRebuild, InAnotherFolderGivesTheSameBytes)
{
    const files::TempDir dir;
    const std::string exe = build::same_from_two_folders(dir.path(), build_in, "program");
    EXPECT_TRUE(exe == files::read(PERIMETER_EXE))
        << "a user's build differs from the developer build that the tests run";
}

// A folder's name with blanks or characters that a shell reads, at paths of
// many lengths: the resource compiler once failed, or not, by the length of
// the folder's path (a quoted path read past its end).
struct FolderCase : cases::Row<FolderCase> {
    const char* folder;
};

class WindowsRebuildIn : public WindowsRebuild, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(WindowsRebuildIn, AFolderOfThisNameAtAnyDepthGivesTheSameBytes)
{
    const files::TempDir dir;
    const std::string expected = files::read(PERIMETER_EXE);
    for (std::size_t padding = 0; padding < 80; padding += 5) {
        const std::string folder =
            dir / (std::string(padding + 1, 'x') + "/" + GetParam().folder + "/perimeter");
        EXPECT_TRUE(build_in(folder) == expected)
            << "the program built in " << folder << " differs from the one the tests run";
    }
}

INSTANTIATE_TEST_SUITE_P(, WindowsRebuildIn,
    ::testing::Values(FolderCase{{"blank"}, "a folder"},
                      FolderCase{{"letters_outside_ascii"}, "Zoë Ñ"},
                      FolderCase{{"shell_characters"}, "R&D (x) 100%"},
                      FolderCase{{"parentheses"}, "p(1)"}),
    cases::by_name);

// An edit to the manifest reaches the exe at the next build.
TEST_F(WindowsRebuild, ReachesTheExeWithAManifestEdit)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    ASSERT_FALSE(build_in(folder).empty());
    const std::string manifest = folder + "/src/perimeter.manifest.in";
    std::string text = files::read(manifest);
    const std::string edit = "<!-- edited after the first build -->\n";
    text.insert(text.rfind("</assembly>"), edit);
    files::write(manifest, text);
    build::cmake({"--build", folder + "/build"});
    EXPECT_EQ(text::count(files::read(folder + "/build/perimeter.exe"), edit), 1U)
        << "the exe still carries the manifest of the first build";
}

} // namespace
