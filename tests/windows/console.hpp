// Starts a console program as a user would, watches the console it writes
// into, and presses a key in it.
#pragma once

#include "child.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace console {

// It waits for the key as the child driver does, in the same steps
// (child::await_key), for as long.

// What the console showed while the program ran in it.
struct Seen {
    std::string failed;             // a step that could not be taken, or ""
    child::KeyWait key;             // its prompt shown, the wait, the end after a key
    std::vector<std::string> rows;  // its rows, from the top to the cursor
    bool visible = false;           // it has a window, shown on the screen at the last look
    bool picture = false;           // a picture of the window was saved
    DWORD exit_code = 0;
};

// Starts `program` in a console of its own, as Explorer does on a double
// click, and saves a picture of that console's window as the BMP file
// `picture`.
Seen of_its_own(const std::string& program, const std::string& prompt,
                const std::string& picture);

// Opens a console, writes `line` in it, and starts `program` in that
// console, as when a user types its name at a prompt.
Seen already_open(const std::string& program, const std::string& prompt,
                  const std::string& line);

} // namespace console
