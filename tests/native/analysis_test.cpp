// The developer build's static analysis, as the dev preset asks CMake for
// it: clang-tidy on every source that the build compiles, natively and in
// the cross build for Windows, and cppcheck on the program; a finding fails
// the build and is named.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A copy of the sources, configured with the dev preset in a folder of the
// test's own: natively alone, or with the cross build for Windows, whose
// own configure (the ExternalProject's step) has run in build/dev/cross.
// A test that needs the cross build says so itself (PERIMETER_MINGW_CXX);
// a configure that fails throws, with what it printed.
class Analysis : public ::testing::Test {
protected:
    void SetUp() override { PERIMETER_REQUIRE({PERIMETER_NINJA, PERIMETER_NEEDS_NINJA}); }

    void configure(bool windows)
    {
        build::copy_sources(folder, true);
        build::cmake({"--preset", "dev", std::string("-DCMAKE_MAKE_PROGRAM=") + PERIMETER_NINJA,
                      std::string("-DPERIMETER_TEST_WINDOWS=") + (windows ? "ON" : "OFF")},
                     folder);
        if (windows) {
            const child::Result configured = ninja(tree, {"perimeter-cross-configure"});
            if (configured.exit_code != 0) {
                throw std::runtime_error("the cross build's configure failed:\n" + configured.out
                                         + configured.err);
            }
        }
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
    const std::string tree = folder + "/build/dev";
    const std::string cross_tree = tree + "/cross";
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
    child::Options o;
    o.program = PERIMETER_NINJA;
    o.args = {"-C", in, "-t", "commands", "all"};
    o.inherit_env = true;
    const child::Result commands = child::run(o);
    EXPECT_EQ(commands.exit_code, 0) << commands.out << commands.err;
    std::vector<Compile> found;
    std::istringstream lines(commands.out);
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
            if (text::contains(line, option)) {
                c.analysers.emplace_back(analyser);
            }
        }
        found.push_back(c);
    }
    return found;
}

// That the default build of the tree `in` compiles each of `known` (in the
// copy `folder`), and runs clang-tidy on every compile of the copy's sources,
// and cppcheck too on the one whose object is `program_object`.
void expect_every_source_analysed(const std::string& in, const std::string& folder,
                                  std::initializer_list<const char*> known, const std::string& program_object)
{
    const std::vector<Compile> all = compiles(in);
    EXPECT_GE(all.size(), 10U);
    for (const char* source : known) {
        bool compiled = false;
        for (const Compile& c : all) {
            compiled = compiled || c.source == folder + source;
        }
        EXPECT_TRUE(compiled) << source << " is not compiled in " << in;
    }
    for (const Compile& c : all) {
        if (c.source.rfind(folder + "/", 0) != 0) {
            continue; // GoogleTest's own, where the build compiles it from its sources
        }
        std::vector<std::string> expected{"clang-tidy"};
        if (c.object == program_object) {
            expected.emplace_back("cppcheck");
        }
        EXPECT_EQ(c.analysers, expected) << c.source << " into " << c.object;
    }
}

TEST_F(Analysis, DefaultBuildAnalysesEverySourceItCompiles)
{
    configure(false);
    expect_every_source_analysed(tree, folder,
                                 {"/src/main.cpp", "/tests/native/behaviour_test.cpp",
                                  "/tests/native/analysis_test.cpp", "/tests/support/child.cpp"},
                                 "CMakeFiles/perimeter.dir/src/main.cpp.o");
}

// The cross build for Windows analyses the Windows side's sources (its Win32
// code) with clang-tidy, for the MinGW-w64 target; cppcheck runs on the
// program in the native build.
TEST_F(Analysis, CrossBuildAnalysesEverySourceItCompiles)
{
    PERIMETER_REQUIRE({PERIMETER_MINGW_CXX, PERIMETER_NEEDS_MINGW});
    configure(true);
    expect_every_source_analysed(cross_tree, folder,
                                 {"/src/main.cpp", "/tests/windows/console.cpp",
                                  "/tests/windows/stand_in_interpreter.cpp",
                                  "/tests/support/child_windows.cpp"},
                                 "");
}

// A finding put into a copy of a source: the compile of its object fails
// and names it.
struct FindingCase : cases::Row<FindingCase> {
    const char* source;   // in the copy
    const char* code;     // added to its end: compiles without a warning
    const char* target;   // that it belongs to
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
    configure(row.windows);
    const std::string source = folder + "/" + row.source;
    files::write(source, files::read(source) + row.code);
    const child::Result built = ninja(row.windows ? cross_tree : tree, {object_of(row)});
    EXPECT_NE(built.exit_code, 0) << built.out << built.err;
    EXPECT_TRUE(text::contains(built.out + built.err, row.finding));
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
