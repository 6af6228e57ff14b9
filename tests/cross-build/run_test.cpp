// The cross build's `run` target, as a user who cross-builds calls it.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "interpreter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The cross build's `run` target runs the exe under Wine where Wine is found,
// in a Wine prefix of the build tree's own and without Wine's own messages,
// and otherwise says that it cannot: never a `perimeter` from PATH.
struct RunCase : cases::Row<RunCase> {
    std::vector<std::string> configure; // added to the cross build's configure
    int status;                         // of `cmake --build ... --target run`
    std::string (*shows)(const std::string& build_tree); // what that writes holds
};

// Wine's command interpreter's prompt for "pause", as the prefix that the
// run made in `build_tree` shows it.
std::string wine_prompt_in(const std::string& build_tree)
{
    child::Options o;
    o.emulator = {PERIMETER_WINE};
    o.program = "cmd";
    o.env = {"PATH=/usr/bin:/bin", "WINEPREFIX=" + build_tree + "/wine-prefix", "WINEDEBUG=-all", "DISPLAY="};
    return interpreter::prompt(interpreter::pause_output(o));
}

// Which Wine prefixes a run made: "the build tree's", "none", or the user's too.
std::string prefixes_used(const std::string& users_prefix, const std::string& build_tree)
{
    const bool users = std::filesystem::exists(users_prefix);
    const bool own = std::filesystem::exists(build_tree + "/wine-prefix");
    if (users) {
        return "the user's";
    }
    return own ? "the build tree's" : "none";
}

// A user's cross build in `dir`, with `configure` added, and a perimeter on
// dir/bin that must not be the one run; returns the copy's folder.
std::string cross_build_beside_a_decoy(const files::TempDir& dir,
                                       const std::vector<std::string>& configure)
{
    std::string folder = dir / "perimeter";
    std::vector<std::string> args{"--toolchain", PERIMETER_WINDOWS_TOOLCHAIN};
    args.insert(args.end(), configure.begin(), configure.end());
    EXPECT_FALSE(build::program_from_copy(folder, args, "perimeter.exe").empty());
    std::filesystem::create_directory(dir / "bin");
    files::write(dir / "bin/perimeter", "#!/bin/sh\necho not the exe\n", true);
    return folder;
}

class CrossBuildRun : public ::testing::Test, public ::testing::WithParamInterface<RunCase> {};

TEST_P(CrossBuildRun, RunsTheExeOrSaysItCannot)
{
    PERIMETER_REQUIRE({PERIMETER_EXE, PERIMETER_NEEDS_EXE}, {PERIMETER_WINE, PERIMETER_NEEDS_WINE});
    const files::TempDir dir;
    const std::string folder = cross_build_beside_a_decoy(dir, GetParam().configure);
    // The user's own Wine prefix, which the run must leave alone, and no
    // display: Wine's messages about either must not reach the user.
    const std::string users_prefix = dir / "users-wine";
    const child::Result r = build::run_cmake(
        {"--build", folder + "/build", "--target", "run"}, "",
        {"PATH=" + dir / "bin" + ":/usr/bin:/bin", "WINEPREFIX=" + users_prefix, "WINEDEBUG=",
         "DISPLAY="});
    const std::string prefixes = prefixes_used(users_prefix, folder + "/build");
    const std::string said = r.out + r.err;
    EXPECT_EQ(r.exit_code, GetParam().status) << said;
    EXPECT_EQ(prefixes, GetParam().status == 0 ? "the build tree's" : "none");
    EXPECT_THAT(said, HasSubstr(GetParam().shows(folder + "/build")));
    EXPECT_THAT(said, Not(AnyOf(HasSubstr("not the exe"), HasSubstr("err:"), HasSubstr("fixme:"))));
}

INSTANTIATE_TEST_SUITE_P(, CrossBuildRun,
    ::testing::Values(RunCase{{"under_wine"}, {}, 0, wine_prompt_in},
                      RunCase{{"without_emulator"},
                              {"-DCMAKE_CROSSCOMPILING_EMULATOR="},
                              2,
                              [](const std::string& /*build_tree*/) {
                                  return std::string("perimeter: cannot run perimeter.exe here");
                              }}),
    cases::by_name);

} // namespace
