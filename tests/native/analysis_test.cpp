// The developer build's static analysis, as the dev preset asks CMake for
// it: clang-tidy on every source that the build compiles, natively and in
// the cross build for Windows, and cppcheck on the program; a finding fails
// the build and is named.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ::testing::HasSubstr;

// A copy of the sources, configured with a preset in a folder of the test's
// own, into build/PRESET. A test of a Windows tree says that it needs the
// MinGW-w64 compiler itself (PERIMETER_MINGW_CXX); a configure that fails
// throws, with what it printed.
class Analysis : public ::testing::Test {
protected:
    void SetUp() override { PERIMETER_REQUIRE({PERIMETER_NINJA, PERIMETER_NEEDS_NINJA}); }

    // The tree of `preset`, configured.
    std::string configure(const std::string& preset)
    {
        if (!std::filesystem::exists(folder)) {
            build::copy_sources(folder, true);
        }
        build::cmake({"--preset", preset, std::string("-DCMAKE_MAKE_PROGRAM=") + PERIMETER_NINJA},
                     folder);
        return folder + "/build/" + preset;
    }

    // Runs ninja in the build tree `in` with `args`.
    [[nodiscard]] static child::Result ninja(const std::string& in, const std::vector<std::string>& args)
    {
        child::Options o;
        o.program = PERIMETER_NINJA;
        o.args = {"-C", in};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.inherit_env = true;
        return child::run(o);
    }

    const files::TempDir dir;
    const std::string folder = dir / "perimeter";
};

// One compile of the build: its object, its source, and the analysers that
// it runs ("clang-tidy", "cppcheck").
struct Compile {
    std::string object;
    std::string source;
    std::vector<std::string> analysers;
};

// Every compile of the default build of the build tree `in`.
std::vector<Compile> compiles(const std::string& in)
{
    std::istringstream lines(build::ninja_commands(in, "all"));
    std::vector<Compile> found;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t compile = line.rfind(" -c ");
        const std::size_t object = line.find(" -o ");
        if (compile == std::string::npos || object == std::string::npos) {
            continue;
        }
        Compile c;
        c.source = line.substr(compile + 4);
        c.object = line.substr(object + 4, line.find(' ', object + 4) - object - 4);
        for (const auto& [option, analyser] : {std::pair{"--tidy=", "clang-tidy"},
                                               std::pair{"--cppcheck=", "cppcheck"}}) {
            if (line.find(option) != std::string::npos) {
                c.analysers.emplace_back(analyser);
            }
        }
        found.push_back(c);
    }
    return found;
}

// The analysers of each source of the copy `folder` that the default build
// of the tree `in` compiles, over all of its compiles, by source: GoogleTest's
// own sources, where the tree compiles them, are not the copy's.
std::map<std::string, std::vector<std::string>> analysed(const std::string& in, const std::string& folder)
{
    std::map<std::string, std::vector<std::string>> found;
    for (const Compile& c : compiles(in)) {
        if (c.source.rfind(folder + "/", 0) == 0) {
            std::vector<std::string>& of = found[c.source.substr(folder.size())];
            of.insert(of.end(), c.analysers.begin(), c.analysers.end());
        }
    }
    return found;
}

// Each tree of the table, by the preset that makes it: every source that
// its build compiles is analysed by clang-tidy once (a source compiled twice,
// as main.cpp is for the sanitized copy, is analysed in one of them), and
// the program's by cppcheck too; a loops' tree analyses nothing.
struct TreeCase : cases::Row<TreeCase> {
    const char* preset;
    bool windows;                   // a Windows tree, cross-built with MinGW-w64
    bool analyses;                  // the tree analyses, or analyses nothing
    std::vector<std::string> known; // sources that its build compiles, among others
};

// What analyses `source` in a tree that `analyses`, or not.
std::vector<std::string> expected_analysers(bool analyses, const std::string& source)
{
    if (!analyses) {
        return {};
    }
    if (source == "/src/main.cpp") {
        return {"clang-tidy", "cppcheck"};
    }
    return {"clang-tidy"};
}

class Trees : public Analysis, public ::testing::WithParamInterface<TreeCase> {};

// That every source of `all` is analysed as the tree of `row` analyses, and
// that the row's known sources are among them.
void expect_each_analysed_once_or_none(const TreeCase& row,
                                       const std::map<std::string, std::vector<std::string>>& all)
{
    EXPECT_GE(all.size(), 8U);
    for (const std::string& source : row.known) {
        EXPECT_EQ(all.count(source), 1U) << source << " is not compiled in " << row.preset;
    }
    for (const auto& [source, analysers] : all) {
        EXPECT_EQ(analysers, expected_analysers(row.analyses, source)) << source << " in " << row.preset;
    }
}

TEST_P(Trees, AnalyseEachSourceOnceOrNone)
{
    const TreeCase& row = GetParam();
    PERIMETER_REQUIRE({row.windows ? PERIMETER_MINGW_CXX : "here", PERIMETER_NEEDS_MINGW});
    expect_each_analysed_once_or_none(row, analysed(configure(row.preset), folder));
}

const std::vector<std::string> linux_sources{"/src/main.cpp", "/tests/native/behaviour_test.cpp",
                                             "/tests/native/analysis_test.cpp",
                                             "/tests/support/child.cpp",
                                             "/tests/cross-build/exe_test.cpp"};
const std::vector<std::string> windows_sources{"/src/main.cpp", "/tests/windows/console.cpp",
                                               "/tests/windows/stand_in_interpreter.cpp",
                                               "/tests/support/child_windows.cpp"};

INSTANTIATE_TEST_SUITE_P(, Trees,
    ::testing::Values(TreeCase{{"dev"}, "dev", false, true, linux_sources},
                      TreeCase{{"windows_dev"}, "windows-dev", true, true, windows_sources},
                      TreeCase{{"loop"}, "loop", false, false, linux_sources},
                      TreeCase{{"windows_loop"}, "windows-loop", true, false, windows_sources}),
    cases::by_name);

// A finding put into a copy of a source: the compile of its object fails
// and names it.
struct FindingCase : cases::Row<FindingCase> {
    const char* source;   // in the copy
    const char* code;     // added to its end: compiles without a warning
    const char* target;   // that it belongs to
    const char* folder;   // whose CMakeLists.txt defines TARGET ("" or ending in "/")
    const char* finding;  // what the analyser names
    bool windows = false; // in the Windows tree, rather than the Linux one
};

// Each is a function of the source's own, unused (which no analyser names
// and the compiler is told), with one fault.
const char* const unbraced = "\nnamespace {\n[[maybe_unused]] int planted(int x)\n{\n"
                             "    if (x > 0) return 1;\n    return 0;\n}\n} // namespace\n";
const char* const too_wide = "\nnamespace {\n[[maybe_unused]] int planted(int x)\n{\n    int y;\n"
                             "    if (x > 0) {\n        y = x * 2;\n        return y;\n    }\n"
                             "    return 0;\n}\n} // namespace\n";

class Finding : public Analysis, public ::testing::WithParamInterface<FindingCase> {};

// The object of the row's source, as CMake places it:
// FOLDER/CMakeFiles/TARGET.dir/SOURCE.o (.obj for Windows), SOURCE relative to FOLDER.
std::string object_of(const FindingCase& row)
{
    const std::string path = row.source;
    const std::string sub = row.folder;
    return sub + "CMakeFiles/" + row.target + ".dir/" + path.substr(sub.size())
           + (row.windows ? ".obj" : ".o");
}

TEST_P(Finding, FailsTheBuildAndIsNamed)
{
    const FindingCase& row = GetParam();
    // Only the cross build's row needs the MinGW-w64 compiler.
    PERIMETER_REQUIRE({row.windows ? PERIMETER_MINGW_CXX : "here", PERIMETER_NEEDS_MINGW});
    const std::string tree = configure(row.windows ? "windows-dev" : "dev");
    const std::string source = folder + "/" + row.source;
    files::write(source, files::read(source) + row.code);
    const child::Result built = ninja(tree, {object_of(row)});
    EXPECT_NE(built.exit_code, 0) << built.out << built.err;
    EXPECT_THAT(built.out + built.err, HasSubstr(row.finding));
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
