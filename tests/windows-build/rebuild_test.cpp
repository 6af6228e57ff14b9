// The Windows executable built again, as a user builds it from a copy of
// the sources: the same bytes from another folder, and an edit that reaches
// the exe at the next build.

#include "build.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"
#include "wine.hpp"

#include <gtest/gtest.h>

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
