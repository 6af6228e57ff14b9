// The developer build's static analysis, as CI meets it: the default build
// (what the test workflows build, and CI with them) runs clang-tidy on every
// source that it compiles and cppcheck on the program, in targets of their
// own, and a finding fails it; the targets that the tests are made of build
// without waiting for the analysis.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const needs_ninja = "ninja (install the Debian package ninja-build)";

// A developer build of a copy of the sources (without the cross build), in a
// folder of the test's own.
class Analysis : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_NINJA, needs_ninja});
        build::copy_sources(folder, true);
        build::cmake({"-S", folder, "-B", tree, "-G", "Ninja", std::string("-DCMAKE_MAKE_PROGRAM=") + PERIMETER_NINJA,
                      "-DPERIMETER_DEVELOPER_MODE=ON", "-DPERIMETER_TEST_WINDOWS=OFF"});
    }

    // Runs ninja in the build tree with `args`.
    [[nodiscard]] child::Result ninja(const std::vector<std::string>& args) const
    {
        child::Options o;
        o.program = PERIMETER_NINJA;
        o.args = {"-C", tree};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.inherit_env = true;
        return child::run(o);
    }

    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
    const std::string tree = folder + "/build";
};

// What the default build does to each source it compiles: the analysers
// that it runs on it ("clang-tidy", "cppcheck"), in the commands that name it.
std::map<std::string, std::vector<std::string>> analysers_by_source(const std::string& commands)
{
    std::map<std::string, std::vector<std::string>> sources;
    std::istringstream lines(commands);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t compile = line.rfind(" -c ");
        if (compile == std::string::npos) {
            continue;
        }
        std::vector<std::string>& analysers = sources[line.substr(compile + 4)];
        for (const auto& [option, analyser] : {std::pair{"--tidy=", "clang-tidy"},
                                               std::pair{"--cppcheck=", "cppcheck"}}) {
            if (text::contains(line, option)) {
                analysers.emplace_back(analyser);
            }
        }
    }
    return sources;
}

// The commands of the default build of the build tree `tree`.
std::string default_build(const std::string& ninja, const std::string& tree)
{
    child::Options o;
    o.program = ninja;
    o.args = {"-C", tree, "-t", "commands", "all"};
    o.inherit_env = true;
    const child::Result commands = child::run(o);
    EXPECT_EQ(commands.exit_code, 0) << commands.out << commands.err;
    return commands.out;
}

// That the default build of the build tree `tree` compiles each of `known`
// (in the copy `folder`) and analyses every source of the copy that it
// compiles: with clang-tidy, and the program also with `program_also`.
void expect_every_source_analysed(const std::string& ninja, const std::string& folder,
                                  const std::string& tree, std::initializer_list<const char*> known,
                                  const std::vector<std::string>& program_also)
{
    const std::string commands = default_build(ninja, tree);
    const auto sources = analysers_by_source(commands);
    EXPECT_GE(sources.size(), 10U) << commands;
    for (const char* source : known) {
        EXPECT_EQ(sources.count(folder + source), 1U) << source << " is not compiled:\n" << commands;
    }
    for (const auto& [source, analysers] : sources) {
        if (source.rfind(folder + "/", 0) != 0) {
            continue; // GoogleTest's own, where the build compiles it from its sources
        }
        std::vector<std::string> expected{"clang-tidy"};
        if (source == folder + "/src/main.cpp") {
            expected.insert(expected.end(), program_also.begin(), program_also.end());
        }
        EXPECT_EQ(analysers, expected) << source;
    }
}

TEST_F(Analysis, DefaultBuildAnalysesEverySourceItCompiles)
{
    expect_every_source_analysed(PERIMETER_NINJA, folder, tree,
                                 {"/src/main.cpp", "/tests/native/behaviour_test.cpp",
                                  "/tests/native/analysis_test.cpp", "/tests/support/child.cpp"},
                                 {"cppcheck"});
}

// The cross build for Windows analyses the Windows side's sources (its Win32
// code) with clang-tidy, for the MinGW-w64 target; cppcheck runs on the
// program in the native build.
TEST_F(Analysis, CrossBuildAnalysesEverySourceItCompiles)
{
    PERIMETER_REQUIRE({PERIMETER_MINGW_CXX, "i686-w64-mingw32-g++-posix (install the Debian package "
                                            "g++-mingw-w64-i686)"});
    const std::string windows = folder + "/build-windows";
    build::cmake({"-S", folder, "-B", windows, "-G", "Ninja",
                  std::string("-DCMAKE_MAKE_PROGRAM=") + PERIMETER_NINJA,
                  "--toolchain", folder + "/cmake/i686-w64-mingw32.cmake", "-DPERIMETER_DEVELOPER_MODE=ON"});
    expect_every_source_analysed(PERIMETER_NINJA, folder, windows,
                                 {"/src/main.cpp", "/tests/windows/console.cpp",
                                  "/tests/windows/stand_in_interpreter.cpp",
                                  "/tests/support/child_windows.cpp"},
                                 {});
}

// A finding put into a copy of a source: its analysis fails and names it,
// while its object for the target that the tests are made of, which a few
// tests' build waits for, builds.
struct FindingCase : cases::Row<FindingCase> {
    const char* source;   // in the copy
    const char* code;     // added to its end: compiles without a warning
    const char* target;   // that it belongs to; its analysis is TARGET.analysis
    const char* folder;   // whose CMakeLists.txt defines TARGET ("" or ending in "/")
    const char* finding;  // what the analyser names
    bool windows = false; // in the cross build for Windows, rather than the native one
};

// Each is a function of the source's own, unused (which no analyser names
// and the compiler is told), with one fault.
const char* const unbraced = "\nnamespace {\n[[maybe_unused]] int planted(int x)\n{\n"
                             "    if (x > 0) return 1;\n    return 0;\n}\n} // namespace\n";
const char* const too_wide = "\nnamespace {\n[[maybe_unused]] int planted(int x)\n{\n    int y;\n"
                             "    if (x > 0) {\n        y = x * 2;\n        return y;\n    }\n"
                             "    return 0;\n}\n} // namespace\n";

class Finding : public Analysis, public ::testing::WithParamInterface<FindingCase> {};

TEST_P(Finding, FailsTheAnalysisNotTheBuildOfTheTarget)
{
    std::vector<std::string> in_tree; // ninja's arguments for the tree of the row's build
    std::string extension = ".o";
    if (GetParam().windows) {
        PERIMETER_REQUIRE({PERIMETER_MINGW_CXX, "i686-w64-mingw32-g++-posix (install the Debian "
                                                "package g++-mingw-w64-i686)"});
        build::cmake({"-S", folder, "-B", folder + "/build-windows", "-G", "Ninja",
                      std::string("-DCMAKE_MAKE_PROGRAM=") + PERIMETER_NINJA, "--toolchain",
                      folder + "/cmake/i686-w64-mingw32.cmake", "-DPERIMETER_DEVELOPER_MODE=ON"});
        in_tree = {"-C", folder + "/build-windows"};
        extension = ".obj";
    }
    const std::string source = folder + "/" + GetParam().source;
    files::write(source, files::read(source) + GetParam().code);
    // The object of each, as CMake places it: FOLDER/CMakeFiles/TARGET.dir/SOURCE.o
    // (.obj for Windows), SOURCE relative to FOLDER.
    const auto object = [&](const std::string& target) {
        const std::string path = GetParam().source;
        const std::string sub = GetParam().folder;
        std::vector<std::string> args = in_tree;
        args.push_back(sub + "CMakeFiles/" + target + ".dir/" + path.substr(sub.size()) + extension);
        return args;
    };
    const child::Result built = ninja(object(GetParam().target));
    EXPECT_EQ(built.exit_code, 0) << built.out << built.err;
    const child::Result analysed = ninja(object(std::string(GetParam().target) + ".analysis"));
    EXPECT_NE(analysed.exit_code, 0) << analysed.out << analysed.err;
    EXPECT_TRUE(text::contains(analysed.out + analysed.err, GetParam().finding));
}

INSTANTIATE_TEST_SUITE_P(, Finding,
    ::testing::Values(
        FindingCase{{"clang_tidy_in_the_program"}, "src/main.cpp", unbraced, "perimeter", "",
                    "[readability-braces-around-statements"},
        FindingCase{{"cppcheck_in_the_program"}, "src/main.cpp", too_wide, "perimeter", "",
                    "[variableScope]"},
        FindingCase{{"clang_tidy_in_the_tests"}, "tests/support/files.cpp", unbraced, "test-support",
                    "tests/support/",
                    "[readability-braces-around-statements"},
        FindingCase{{"clang_tidy_in_the_windows_side"}, "tests/windows/stand_in_interpreter.cpp",
                    unbraced, "stand-in-interpreter", "tests/windows/",
                    "[readability-braces-around-statements", true}),
    cases::by_name);

} // namespace
