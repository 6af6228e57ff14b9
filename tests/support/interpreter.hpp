// A Windows command interpreter beside the program, as both sides meet it:
// what it shows for the program's "pause", asked of the interpreter itself
// (on Windows, this system's: ../windows/program.hpp; from Linux, Wine's:
// ../cross-build/wine.hpp), and the order in which a pipe or a file gets
// its output and the program's report.
#pragma once

#include "child.hpp"

#include <cstdint>
#include <string>

namespace interpreter {

// What a pipe gets from the command interpreter that `interpreter` starts
// (its program, emulator and environment; the arguments are made "/c pause")
// when it runs "pause" and gets a key: its prompt, in its own words (real
// Windows' ends in " . . . ", Wine's in "... "). Throws where it writes
// nothing, so that no test compares with "".
std::string pause_output(child::Options interpreter);

// That prompt without the blanks and line ends after it, as a console row
// shows it and as a test waits for it.
std::string prompt(const std::string& pause_output);

// The C runtime that the Windows program writes its report through.
enum class Runtime : std::uint8_t {
    windows, // Windows' own
    wine,    // Wine's msvcrt
};

// All that a pipe or a file gets from the program, in order, where the
// command interpreter writes `command_output`. Windows' C runtime buffers a
// pipe or a file fully: the interpreter's output comes first, and the whole
// report when the program ends. Wine's msvcrt writes the report's first line
// before the interpreter starts, and the rest at the end.
std::string redirected(Runtime runtime, const std::string& command_output);

} // namespace interpreter
