// Runs the Windows executable under Wine from the Linux side, in the prefix
// that the test run makes (see ../windows/wine.sh), for the checks that need
// Linux: a Unix device behind its output, the release zip.
#pragma once

#include "child.hpp"

#include <string>
#include <vector>

namespace wine {

// What Wine's command interpreter writes through a pipe when it runs
// "pause" and gets a key, asked of it once per test program
// (interpreter::pause_output, as ../windows/program.hpp asks it on
// Windows), and that prompt without the blanks after it. A pipe gets it in
// Wine's order: interpreter::redirected(interpreter::Runtime::wine, ...).
const std::string& pause_output();
std::string prompt();

// How a test starts `program` (a Windows executable) under Wine.
child::Options options(const std::string& program, child::Sink sink = child::Sink::pipe,
                       const std::string& cwd = "");

} // namespace wine
