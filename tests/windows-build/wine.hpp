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

// The prompt of Wine's "pause" (real Windows' reads "... . . ."), and what
// it writes through a pipe: the cursor waits after a blank.
inline const std::string prompt = "Press any key to continue...";
inline const std::string pause_output = prompt + " ";

// How a test starts `program` (a Windows executable) under Wine.
child::Options options(const std::string& program, child::Sink sink = child::Sink::pipe,
                       const std::string& cwd = "");

} // namespace wine
