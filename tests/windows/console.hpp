// Starts a console program as a user would, watches the console it writes
// into, and presses a key in it.
//
// Which host takes a new console is Windows' choice, not the program's, so
// the watch finds the window that the user sees through the window tree
// alone (look_at): Wine and Windows Server keep the console window; where
// the console host hands the console to a terminal (Windows Terminal on
// Windows 11), GetConsoleWindow gives the pseudo console's window, and the
// user sees its root owner, the terminal's window. A session whose window
// station is not shown (session 0, a runner without a desktop) has no
// window that a user sees: the console tests fail there where every test is
// required, naming the session. The watch's own rows, which make each of
// its parts say no, are in console_watch_test.cpp (ConsoleWatch, WindowSeen,
// PseudoConsoleOwner, WindowGoing).
#pragma once

#include "child.hpp"

#include <windows.h>

#include <string>
#include <vector>

namespace console {

// It waits for the key as the child driver does, in the same steps
// (child::await_key), for as long. A program waited for the key where it
// still ran after the while (its process had not ended) and, where it then
// ended, had taken the key from the console's input: one that ends by
// itself leaves the key there, so that a slow end reads as no wait.

// What the console showed while the program ran in it.
struct Seen {
    std::string failed;             // a step that could not be taken, or ""
    child::KeyWait key;             // its prompt shown, the wait, the end after a key
    std::vector<std::string> rows;  // its rows, from the top to the cursor
    std::string console_class;      // the class of the console's own window (GetConsoleWindow)
    std::string window_class;       // the class of the window that the user sees, or ""
    bool visible = false;           // that window is shown on the screen at the last look
    bool picture = false;           // a picture of that window was saved
    std::string not_drawn;          // the console's own window: the rows that it does not show, or ""
    std::string covered_by;         // the window over its centre then, where another's, or ""
    bool console_gone = false;      // of_its_own: after the end, the console went away
    bool window_gone = false;       // of_its_own: after the end, the window that the user sees went away
    DWORD exit_code = 0;
};

// Whether `window_class` is that of a pseudo console's window: the window
// that GetConsoleWindow gives where the console host handed the console to
// a terminal.
bool pseudo_console(const std::string& window_class);

// One look at the window tree from a console's own window, `console` (as
// GetConsoleWindow gives it). The window that the user sees is `console`
// itself, or, where it is a pseudo console's window, its root owner
// (GetAncestor(..., GA_ROOTOWNER)): the terminal's window, which the
// terminal makes its owner a moment after it takes the console. While it
// has none, the user sees no window of it.
struct Look {
    HWND window = nullptr;     // the window that the user sees, or nullptr
    std::string console_class; // the class of `console`
    std::string window_class;  // the class of `window`, or ""
    bool visible = false;      // `window` is shown (IsWindowVisible)
};
Look look_at(HWND console);

// Waits up to `limit` for `window` to be gone: true where it went, false
// where it stays (the wait ran out) or where there was none to go.
bool goes_away(HWND window, child::milliseconds limit);

// Where the tests run: the session, the window station and the desktop, and
// "" where a user can see windows there, else why not (session 0, or a
// window station that is not shown).
struct Session {
    std::string said;
    std::string not_interactive;
};
Session session();

// Starts `program` with `args` in a console of its own, as Explorer does on
// a double click, and saves a picture of the window that the user sees as
// the BMP file `picture`.
Seen of_its_own(const std::string& program, const std::string& prompt,
                const std::string& picture, const std::vector<std::string>& args = {});

// Opens a console, writes `line` in it, and starts `program` with `args` in
// that console, as when a user types its name at a prompt.
Seen already_open(const std::string& program, const std::string& prompt,
                  const std::string& line, const std::vector<std::string>& args = {});

} // namespace console
