// The Windows executable built again, as a user builds it from a copy of
// the sources: the same bytes from another folder, whatever its name and the
// length of its path, and an edit that reaches the exe at the next build.

#include "build.hpp"
#include "cases.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"
#include "wine.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

class WindowsRebuild : public ::testing::Test {
protected:
    void SetUp() override { PERIMETER_REQUIRE({PERIMETER_EXE, PERIMETER_NEEDS_EXE}); }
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
// the folder's path (a quoted path read past its end). Each name at the
// depths 1 to 76 (in steps of 5), in two rows, which run side by side.
struct FolderCase : cases::Row<FolderCase> {
    const char* folder;
    std::size_t shallowest; // the fewest characters of the folder above it
};

class WindowsRebuildIn : public WindowsRebuild, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(WindowsRebuildIn, AFolderOfThisNameAtAnyDepthGivesTheSameBytes)
{
    const files::TempDir dir;
    const std::string expected = files::read(PERIMETER_EXE);
    for (std::size_t depth = GetParam().shallowest; depth < GetParam().shallowest + 40; depth += 5) {
        const std::string folder = dir / (std::string(depth, 'x') + "/" + GetParam().folder + "/perimeter");
        EXPECT_TRUE(build_in(folder) == expected)
            << "the program built in " << folder << " differs from the one the tests run";
    }
}

INSTANTIATE_TEST_SUITE_P(, WindowsRebuildIn,
    ::testing::Values(FolderCase{{"blank_shallow"}, "a folder", 1},
                      FolderCase{{"blank_deep"}, "a folder", 41},
                      FolderCase{{"letters_outside_ascii_shallow"}, "Zoë Ñ", 1},
                      FolderCase{{"letters_outside_ascii_deep"}, "Zoë Ñ", 41},
                      FolderCase{{"shell_characters_shallow"}, "R&D (x) 100%", 1},
                      FolderCase{{"shell_characters_deep"}, "R&D (x) 100%", 41},
                      FolderCase{{"parentheses_shallow"}, "p(1)", 1},
                      FolderCase{{"parentheses_deep"}, "p(1)", 41}),
    cases::by_name);

// An edit to the manifest reaches the exe at the next build.
TEST_F(WindowsRebuild, ReachesTheExeWithAManifestEdit)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    ASSERT_FALSE(build_in(folder).empty());
    EXPECT_TRUE(build::manifest_edit_reaches(folder, {folder + "/build"}, folder + "/build/perimeter.exe"));
}

// The four numbers of an exe's VS_FIXEDFILEINFO after its signature and its
// own version: the file's version and the product's, each as two numbers of
// two parts (little-endian); empty where the exe has none.
std::vector<std::uint32_t> fixed_file_info(const std::string& exe)
{
    const std::size_t at = exe.find("\xBD\x04\xEF\xFE");
    std::vector<std::uint32_t> numbers;
    for (std::size_t index = 2; at != std::string::npos && index < 6; ++index) {
        std::uint32_t n = 0;
        for (std::size_t byte = 4; byte-- > 0;) {
            n = (n << 8U) | static_cast<unsigned char>(exe.at(at + (4 * index) + byte));
        }
        numbers.push_back(n);
    }
    return numbers;
}

// `ascii` as UTF-16 (little-endian), as resource strings are.
std::string utf16(const std::string& ascii)
{
    std::string wide;
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// Built at a version whose parts all differ, the exe carries it in each of
// its places, each part where it belongs: the version resource's numbers
// (which Explorer shows), its strings, and the manifest's identity. (The
// project's own version may have equal parts, which would hide one part
// taken for another.)
TEST_F(WindowsRebuild, CarriesAVersionWhosePartsAllDifferEachInItsPlace)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    build::copy_sources(folder);
    const std::string lists = folder + "/CMakeLists.txt";
    std::string text = files::read(lists);
    const std::string version = "VERSION " PERIMETER_VERSION "\n";
    ASSERT_THAT(text, HasSubstr(version));
    text.replace(text.find(version), version.size(), "VERSION 3.1.4\n");
    files::write(lists, text);
    build::cmake({"-S", folder, "-B", folder + "/build", "--toolchain", PERIMETER_WINDOWS_TOOLCHAIN});
    build::cmake({"--build", folder + "/build"});
    const std::string exe = files::read(folder + "/build/perimeter.exe");

    EXPECT_EQ(fixed_file_info(exe),
              (std::vector<std::uint32_t>{0x00030001U, 0x00040000U, 0x00030001U, 0x00040000U}))
        << "the file's and the product's version: 3.1, then 4.0";
    EXPECT_EQ(text::count(exe, utf16("3.1.4.0")), 2U) << "FileVersion and ProductVersion";
    EXPECT_THAT(exe, HasSubstr(R"(name="perimeter" version="3.1.4.0")"));
}

} // namespace
