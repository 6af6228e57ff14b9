// Starts a console program as a user would, watches the console it writes
// into, and presses a key in it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace console {

// It waits as the child driver does, for as long (child::prompt_limit,
// child::a_while, child::end_limit).

// What the console showed while the program ran in it.
struct Seen {
    std::string failed;             // a step that could not be taken, or ""
    bool prompted = false;          // the console came to show the prompt
    std::vector<std::string> rows;  // its rows, from the top to the cursor
    bool visible = false;           // it has a window, shown on the screen
    bool waited = false;            // the program ran on for a while without a key
    bool picture = false;           // a picture of the window was saved
    bool ended = false;             // the program ended after one key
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
