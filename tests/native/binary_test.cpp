// The executable itself and a user's build of it: what it loads, that a
// rebuild gives the same bytes, where it installs, and what a user's build
// needs.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "expected.hpp"
#include "files.hpp"
#include "require.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <vector>
#include <string>

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The libraries loaded at start: the NEEDED entries of the dynamic section,
// as binutils' readelf reads them.
TEST(Executable, LoadsOnlyTheCRuntime)
{
    PERIMETER_REQUIRE({PERIMETER_READELF, "readelf (install the Debian package binutils)"});
    child::Options o;
    o.program = PERIMETER_READELF;
    o.args = {"--dynamic", "--wide", PERIMETER_PROGRAM};
    o.env = {"LC_ALL=C"};
    const child::Result r = child::run(o);
    ASSERT_EQ(r.exit_code, 0) << "not an ELF file? " << r.err;
    ASSERT_EQ(r.err, "");
    std::set<std::string> libraries;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t from = line.find("(NEEDED)");
        const std::size_t open = line.find('[', from);
        if (from != std::string::npos && open != std::string::npos) {
            libraries.insert(line.substr(open + 1, line.find(']', open) - open - 1));
        }
    }
    EXPECT_EQ(libraries, std::set<std::string>{"libc.so.6"}) << r.out;
}

// Built as someone who only builds it would, from a copy of the sources.
std::string build_in(const std::string& folder)
{
    return build::program_from_copy(
        folder, {std::string("-DCMAKE_CXX_COMPILER=") + PERIMETER_CXX}, "perimeter");
}

TEST(Executable, RebuiltInAnotherFolderGivesTheSameBytes)
{
    const files::TempDir dir;
    build::same_from_two_folders(dir.path(), build_in, "program");
}

// Installed as the README says, the program is in bin/ under the prefix, and
// runs from there.
TEST(UserBuild, InstallsIntoBinWhereItRuns)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    ASSERT_FALSE(build_in(folder).empty());
    build::cmake({"--install", folder + "/build", "--prefix", dir / "usr/local"});
    child::Options o;
    o.program = dir / "usr/local/bin/perimeter";
    o.env = {"PATH=" + dir.path(), "LC_ALL=C"}; // no pause there
    const child::Result r = child::run(o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, expected::report);
}

// The README's run command needs CMake, make and a C++ compiler, and
// nothing of a developer's: its build looks for none of the developer tools
// (CMake's cache records each that a build looked for) and warns without
// turning warnings into errors.
TEST(UserBuild, RunCommandNeedsNoDeveloperTools)
{
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    build::copy_sources(folder, true); // all of it: the developer build could be made from it
    const child::Result run = build::run_cmake({"--workflow", "--preset", "run"}, folder);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_THAT(run.out, HasSubstr(expected::report));

    // Every build tree that the command made.
    std::string caches;
    for (const auto& tree : std::filesystem::directory_iterator(folder + "/build")) {
        caches += files::read(tree.path() / "CMakeCache.txt");
    }
    ASSERT_FALSE(caches.empty()) << "the run command made no build tree";
    EXPECT_THAT(caches, Not(AnyOf(HasSubstr("PERIMETER_DEVELOPER_MODE:BOOL=ON"), HasSubstr("GTest_DIR"),
                                  HasSubstr("GTEST_INCLUDE_DIR"), HasSubstr("CMAKE_CXX_CLANG_TIDY"),
                                  HasSubstr("CMAKE_CXX_CPPCHECK"), HasSubstr("PERIMETER_MINGW_CXX"))));
    const std::string flags = files::read(folder + "/build/release/CMakeFiles/perimeter.dir/flags.make");
    ASSERT_THAT(flags, HasSubstr("CXX_FLAGS")) << "no compile flags in build/release";
    EXPECT_THAT(flags, Not(HasSubstr("-Werror")));
}

// The `run` target has the terminal, natively and in the cross build: under
// Ninja a target without it has its output held back until it ends, and
// `pause` gets no console input.
struct RunTargetCase : cases::Row<RunTargetCase> {
    bool windows; // the cross build for Windows, with its toolchain
};

class RunTarget : public ::testing::TestWithParam<RunTargetCase> {};

TEST_P(RunTarget, HasTheTerminalUnderNinja)
{
    // The cross build's `run` has the terminal where Wine runs the exe.
    PERIMETER_REQUIRE({PERIMETER_NINJA, PERIMETER_NEEDS_NINJA},
                      {GetParam().windows ? PERIMETER_MINGW_CXX : "here", PERIMETER_NEEDS_MINGW},
                      {GetParam().windows ? PERIMETER_WINE : "here", PERIMETER_NEEDS_WINE});
    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    build::copy_sources(folder);
    std::vector<std::string> configure{"-S", folder, "-B", folder + "/build", "-G", "Ninja",
                                       std::string("-DCMAKE_MAKE_PROGRAM=") + PERIMETER_NINJA};
    if (GetParam().windows) {
        configure.insert(configure.end(), {"--toolchain", folder + "/cmake/i686-w64-mingw32.cmake"});
    }
    build::cmake(configure);
    const std::string ninja = files::read(folder + "/build/build.ninja");
    const std::size_t at = ninja.find("\nbuild CMakeFiles/run ");
    ASSERT_NE(at, std::string::npos) << "no run target";
    const std::string edge = ninja.substr(at + 1, ninja.find("\n\n", at + 1) - at - 1);
    EXPECT_THAT(edge, HasSubstr("\n  pool = console")) << edge;
}

INSTANTIATE_TEST_SUITE_P(, RunTarget,
    ::testing::Values(RunTargetCase{{"native"}, false}, RunTargetCase{{"windows"}, true}),
    cases::by_name);

} // namespace
