/*
 * Drives real CMake and ninja runs for tests. The callers here reach CMake through cmake(), which
 * turns a non-zero exit into an exception, so a failed configure stops a test before it reads
 * anything built; run_cmake() underneath only reports the exit. program_from_copy() chains the
 * steps in their needed order: copy the sources, configure, build, read the executable. No state
 * is kept between calls: what one leaves for the next is on disk, in folders that the caller
 * chooses.
 */
#include "build.hpp"

#include "child.hpp"
#include "files.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace build {

// `folder` must not hold an earlier copy: fs::copy, with no overwrite option, throws when a
// destination file exists. A missing top-level file throws as well, while a missing folder is
// skipped.
void copy_sources(const std::string& folder, bool tests)
{
    namespace fs = std::filesystem;
    // Must come first: fs::copy puts a file inside its destination only if that is already a
    // directory; otherwise it would take `folder` as the new file's own name.
    fs::create_directories(folder);
    for (const char* file : {"CMakeLists.txt", "CMakePresets.json", ".clang-tidy"}) {
        if (tests || std::string(file) != ".clang-tidy") { // which only a developer build reads
            fs::copy(std::string(PERIMETER_SOURCE_DIR "/") + file, folder);
        }
    }
    for (const char* sub : {"src", "cmake", "packaging", "tests", ".ci"}) {
        const fs::path from = std::string(PERIMETER_SOURCE_DIR "/") + sub;
        // tests/ and .ci/ (whose tools the developer build looks for) only a developer build reads
        const bool developers = std::string(sub) == "tests" || std::string(sub) == ".ci";
        if (fs::exists(from) && (tests || !developers)) {
            fs::copy(from, folder + "/" + sub, fs::copy_options::recursive);
        }
    }
}

child::Result run_cmake(const std::vector<std::string>& args, const std::string& cwd,
                        const std::vector<std::string>& env)
{
    child::Options o;
    o.program = PERIMETER_CMAKE;
    o.args = args;
    o.env = env;
    o.inherit_env = true;
    o.cwd = cwd;
    // Blocks until CMake ends, with no time limit; its standard input is closed, so it cannot sit
    // waiting for an answer.
    return child::run(o);
}

void cmake(const std::vector<std::string>& args, const std::string& cwd)
{
    const child::Result r = run_cmake(args, cwd);
    if (r.exit_code != 0) {
        throw std::runtime_error("cmake failed:\n" + r.out + r.err);
    }
}

// Lists the commands without running them, so `tree` must already be configured for ninja. A
// failed listing is recorded as a non-fatal failure, and whatever was written is still returned.
std::string ninja_commands(const std::string& tree, const std::string& target)
{
    child::Options o;
    o.program = PERIMETER_NINJA;
    o.args = {"-C", tree, "-t", "commands", target};
    o.inherit_env = true;
    const child::Result commands = child::run(o);
    EXPECT_EQ(commands.exit_code, 0) << commands.out << commands.err;
    return commands.out;
}

std::string program_from_copy(const std::string& folder, const std::vector<std::string>& configure,
                              const std::string& executable)
{
    copy_sources(folder);
    // CMake's own choice of generator, as a user's build gets it.
    std::vector<std::string> args{"-S", folder, "-B", folder + "/build"};
    // Placed after -S and -B, so `configure` holds only further options, such as
    // {"-DCMAKE_BUILD_TYPE=Release"}.
    args.insert(args.end(), configure.begin(), configure.end());
    cmake(args);
    cmake({"--build", folder + "/build"});
    return files::read(folder + "/build/" + executable);
}

std::string same_from_two_folders(const std::string& dir,
                                  const std::function<std::string(const std::string&)>& make,
                                  const std::string& what)
{
    // The two paths differ in length as well as in name, so a folder's path that leaks into the
    // output changes the bytes.
    std::string first = make(dir + "/one/perimeter");
    const std::string second = make(dir + "/two/R&D (x) 100% Zoë Ñ/perimeter copy");
    // Two empty results would compare equal, so emptiness is checked by itself.
    EXPECT_FALSE(first.empty()) << "no " << what << " was made";
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both values, here possibly whole
    // executables.
    EXPECT_TRUE(first == second) << "the two " << what << "s differ";
    return first;
}

::testing::AssertionResult manifest_edit_reaches(const std::string& source,
                                                 const std::vector<std::string>& build_args,
                                                 const std::string& built)
{
    const std::string manifest = source + "/src/perimeter.manifest.in";
    std::string text = files::read(manifest);
    const std::string edit = "<!-- edited after the first build -->\n";
    // Before the last closing tag, so that the comment stays inside the root element. The manifest
    // must contain that tag: without it rfind gives npos and insert throws std::out_of_range. Each
    // call adds another copy of the edit, so a second call on the same `source` puts two in the
    // manifest.
    text.insert(text.rfind("</assembly>"), edit);
    files::write(manifest, text);
    std::vector<std::string> args{"--build"};
    // The build folder comes first in `build_args`, as it directly follows --build: {tree,
    // "--target", "x"} runs cmake --build tree --target x.
    args.insert(args.end(), build_args.begin(), build_args.end());
    cmake(args);
    const std::size_t found = text::count(files::read(built), edit);
    if (found == 1) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << built << " carries the manifest's edit " << found
                                         << " times, not once: it was not built again from the edited manifest";
}

void test_program(const std::string& dir, const std::string& tests, const std::string& compiler)
{
    files::write(dir + "/tests.cpp", tests);
    // The paths stand in [[...]] so that CMake takes them literally, with no escapes or variables
    // expanded. ${properties} is left for CMake to expand when it configures: unset, it adds no
    // argument, and a value such as A;1;B;2 becomes four.
    files::write(dir + "/CMakeLists.txt",
                 "cmake_minimum_required(VERSION 3.25)\nproject(tests CXX)\n"
                 "set(CMAKE_CXX_STANDARD 17)\nset(CMAKE_CXX_STANDARD_REQUIRED ON)\n"
                 "find_package(GTest REQUIRED)\nenable_testing()\n"
                 "add_library(perimeter-warnings INTERFACE)\n"
                 "add_library(test-support STATIC IMPORTED)\n"
                 "set_target_properties(test-support PROPERTIES IMPORTED_LOCATION [[" PERIMETER_TEST_SUPPORT "]]\n"
                 "    INTERFACE_INCLUDE_DIRECTORIES [[" PERIMETER_SOURCE_DIR "/tests/support]]\n"
                 "    INTERFACE_LINK_LIBRARIES \"GTest::gtest;util\")\n"
                 "include([[" PERIMETER_SOURCE_DIR "/tests/add-test.cmake]])\n"
                 "perimeter_add_test(tests label SOURCES tests.cpp PROPERTIES ${properties})\n");
    cmake({"-S", dir, "-B", dir + "/build", "-DCMAKE_CXX_COMPILER=" + compiler});
    cmake({"--build", dir + "/build", "--parallel"});
}

} // namespace build
