// Runs Windows programs under Wine, in the prefix that the test run makes and
// on its virtual display where there is one (see fixtures.sh); among them the
// Windows side of the tests, the driver (see driver/windows_driver.cpp).
#pragma once

#include "child.hpp"

#include <string>
#include <utility>
#include <vector>

namespace wine {

// What the Windows tests need, for PERIMETER_REQUIRE, and how to get it.
inline const char* const needs_mingw =
    "the i686-w64-mingw32 cross compiler (install the Debian package g++-mingw-w64-i686)";
inline const char* const needs_wine =
    "wine (install the Debian packages wine and wine32:i386, after dpkg --add-architecture i386)";
inline const char* const needs_display =
    "Xvfb, for a virtual display (install the Debian package xvfb)";

// What the program shows under Wine: its report with Windows' line ends, and
// the prompt of Wine's "pause" (real Windows' reads "... . . .").
inline const std::string report = "16\r\n\r\n";
inline const std::string prompt = "Press any key to continue...";

// A run's output with its one prompt taken out, which it checks is there
// once. Wine's console interleaves report and prompt through a pipe, so only
// what is left is compared.
std::string without_prompt(const child::Result& r);

// The X display that the Wine prefix was made with, such as ":1", or ""
// where the test run has none.
std::string display();

// How a test starts `program` (a Windows executable) under Wine.
child::Options options(const std::string& program, std::vector<std::string> args = {},
                       child::Sink sink = child::Sink::pipe, const std::string& cwd = "");

// The name by which Windows programs under Wine know the file `path`.
std::string windows_path(const std::string& path);

// What the driver reported: one fact a line, each a name and its value.
struct Report {
    std::vector<std::pair<std::string, std::string>> facts;
    int exit_code = -1; // the driver's own
    std::string text;   // all it wrote, to show where a check fails

    // The value of the first fact so named.
    [[nodiscard]] std::string fact(const std::string& name) const;
    // The values of all facts so named, in order.
    [[nodiscard]] std::vector<std::string> all(const std::string& name) const;
};

// Runs the driver with `args` and reads its report.
Report drive(const std::vector<std::string>& args);

} // namespace wine
