// Runs the Windows executable under Wine from the Linux side, in the prefix
// that the test run makes (see ../windows/wine.sh), for the checks that need
// Linux: a Unix device behind its output, the release zip.
#pragma once

#include "child.hpp"
#include "expected.hpp"

#include <string>
#include <vector>

namespace wine {

// What these tests need, for PERIMETER_REQUIRE, and how to get it.
inline const char* const needs_mingw =
    "the i686-w64-mingw32 cross compiler (install the Debian package g++-mingw-w64-i686)";
inline const char* const needs_wine =
    "wine (install the Debian packages wine and wine32:i386, after dpkg --add-architecture i386)";

// What Wine's command interpreter writes through a pipe when it runs
// "pause" and gets a key: its prompt, in its own words, asked of it once per
// test program (as ../windows/program.hpp asks it on Windows). Throws where
// it writes nothing, so that no test compares with "".
const std::string& pause_output();

// That prompt without the blanks after it.
std::string prompt();

// All that a pipe gets from the program under Wine, in order, where the
// command interpreter writes `command_output`: Wine's msvcrt writes the
// report's first line before the interpreter starts and its empty line at
// the end (Windows' own C runtime writes all of it at the end; see
// ../windows/program.hpp).
inline std::string redirected(const std::string& command_output)
{
    const std::string& report = expected::windows_report;
    const std::size_t first_line = report.find("\r\n") + 2;
    return report.substr(0, first_line) + command_output + report.substr(first_line);
}

// How a test starts `program` (a Windows executable) under Wine.
child::Options options(const std::string& program, child::Sink sink = child::Sink::pipe,
                       const std::string& cwd = "");

} // namespace wine
