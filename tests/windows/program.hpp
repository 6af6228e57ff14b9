// The program under test as the Windows side sees it: where it is, how a
// test starts it, and what this system's command interpreter shows for it;
// and where the helper programs that the tests start beside it are. A helper
// is added as a source file here, named as the helper with underscores for
// dashes, and its name in the list `helpers` of CMakeLists.txt, which builds
// it and lets program::helper find it.
#pragma once

#include "child.hpp"

#include <string>
#include <vector>

namespace program {

// The executable under test: the one that PERIMETER_EXE in the environment
// names (as where a release's unpacked program is tested), else the one that
// this build made.
std::string path();

// The helper `name` (such as "echo-arguments", of echo_arguments.cpp, whose
// opening comment says what it does), which stands beside this test program
// wherever it is copied. A name that is not one of the helpers throws
// std::invalid_argument, which fails the test that asked, naming it.
std::string helper(const std::string& name);

// Whether this is Wine (its ntdll has wine_get_version), where a few things
// differ from Windows, and the tests say which.
bool under_wine();

// How a test starts the program: in the test's own environment.
child::Options options(child::Sink sink = child::Sink::pipe, std::vector<std::string> args = {});

// What this system's command interpreter writes through a pipe when it runs
// "pause" and gets a key, asked of it once per test program
// (interpreter::pause_output), and that prompt as a console row shows it.
const std::string& pause_output();
std::string prompt();

// All that a pipe or a file gets from the program, in order, where the
// command interpreter writes `command_output`: in Wine's order under Wine,
// else in Windows' (interpreter::redirected).
std::string redirected(const std::string& command_output);

// The same where the interpreter runs "pause" and gets its key.
std::string redirected();

// Whether this system can show a console window: "" where it cannot (under
// Wine without a display), for PERIMETER_REQUIRE with PERIMETER_NEEDS_XVFB.
std::string display();

// `path` as the person who runs the tests opens it: under Wine, the Linux
// path of a file on Wine's Z: drive.
std::string for_a_person(const std::string& path);

} // namespace program
