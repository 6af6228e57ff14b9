// The program under test as the Windows side sees it: where it is, how a
// test starts it, and what this system's command interpreter shows for it.
#pragma once

#include "child.hpp"

#include <string>
#include <vector>

namespace program {

// The executable under test, and the stand-in command interpreter.
std::string path();
std::string stand_in_interpreter();

// How a test starts the program: in the test's own environment.
child::Options options(child::Sink sink = child::Sink::pipe, std::vector<std::string> args = {});

// What this system's command interpreter writes through a pipe when it runs
// "pause" and gets a key: its prompt, in its own words (real Windows' ends in
// " . . . ", Wine's in "... ").
const std::string& pause_output();

// That prompt without the blanks and line ends after it, as a console row
// shows it.
std::string prompt();

// `out` with the interpreter's output of "pause" taken out, once.
std::string without_pause(const std::string& out);

// Whether this system can show a console window: "" where it cannot (under
// Wine without a display), for PERIMETER_REQUIRE.
std::string display();
inline const char* const needs_display =
    "Xvfb, for a virtual display (install the Debian package xvfb)";

// `path` as the person who runs the tests opens it: under Wine, the Linux
// path of a file on Wine's Z: drive.
std::string for_a_person(const std::string& path);

} // namespace program
