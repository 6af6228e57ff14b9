// What the Windows part of the child driver also offers the Windows side's
// own starts (a console of its own, a console already open): one way to
// start a program, and one way to end it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace child::windows {

// Starts `program` with `args`, as CreateProcess does with `flags`,
// `startup` and, where `inherit` holds, the handles that it names; returns
// whether it started (GetLastError says why not).
bool start(const std::string& program, const std::vector<std::string>& args, DWORD flags,
           STARTUPINFOA& startup, bool inherit, PROCESS_INFORMATION& started,
           char* environment = nullptr, const char* cwd = nullptr);

// Ends `process` at once where it still runs, and waits for it.
void end(HANDLE process);

} // namespace child::windows
