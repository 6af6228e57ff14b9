// Runs the Windows executable under Wine from the Linux side, in the prefix
// that the test run makes (see ../windows/wine.sh), for the checks that need
// Linux: a Unix device behind its output, the release zip.
#pragma once

#include "child.hpp"

#include <string>
#include <vector>

namespace wine {

// What these tests need, for PERIMETER_REQUIRE, and how to get it.
inline const char* const needs_mingw =
    "the i686-w64-mingw32 cross compiler (install the Debian package g++-mingw-w64-i686)";
inline const char* const needs_wine =
    "wine (install the Debian packages wine and wine32:i386, after dpkg --add-architecture i386)";

// What the program shows under Wine: its report with Windows' line ends, and
// the prompt of Wine's "pause" (real Windows' reads "... . . .").
inline const std::string report = "16\r\n\r\n";
inline const std::string prompt = "Press any key to continue...";

// A run's output with its one prompt taken out, which it checks is there
// once. Wine's console interleaves report and prompt through a pipe, so only
// what is left is compared.
std::string without_prompt(const child::Result& r);

// How a test starts `program` (a Windows executable) under Wine.
child::Options options(const std::string& program, child::Sink sink = child::Sink::pipe,
                       const std::string& cwd = "");

} // namespace wine
