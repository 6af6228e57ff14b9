// What the Windows part of the child driver also offers the Windows side's
// own starts (a console of its own, a console already open): one way to
// start a program, and one way to end it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace child::windows {

// The standard handles that a child is given, which it inherits.
struct StandardHandles {
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    HANDLE err = nullptr;
};

// Starts `program` with `args`, as CreateProcess does with `flags`: with
// `handles` as its standard handles, or, where there are none, with no
// handle of the test's (in a console of its own, with CREATE_NEW_CONSOLE);
// returns whether it started (GetLastError says why not).
bool start(const std::string& program, const std::vector<std::string>& args, DWORD flags,
           const StandardHandles* handles, PROCESS_INFORMATION& started,
           char* environment = nullptr, const char* cwd = nullptr);

// Ends `process` at once where it still runs, and waits for it.
void end(HANDLE process);

} // namespace child::windows
