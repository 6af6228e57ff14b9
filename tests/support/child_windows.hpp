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

// The status of a child that the test ended: never 0, so that a child that
// ran out of time cannot read as one that succeeded; ERROR_TIMEOUT says why.
inline constexpr UINT ended_status = ERROR_TIMEOUT;

// Starts `program` with `args`, as CreateProcess does with `flags`: with
// `handles` as its standard handles, or, where there are none, with no
// handle of the test's (in a console of its own, with CREATE_NEW_CONSOLE);
// returns whether it started (GetLastError says why not).
bool start(const std::string& program, const std::vector<std::string>& args, DWORD flags,
           const StandardHandles* handles, PROCESS_INFORMATION& started,
           char* environment = nullptr, const char* cwd = nullptr);

// The same, in a job of its own, made before the child runs (started
// suspended until it is in the job), so that the test can end it with all it
// started (end) and go on: `job` is the job, which the caller closes.
// Closing it ends nothing (a console's program must be seen to go away by
// itself, its console with it); what still runs in it at the test program's
// end ends with the program's own job (child_platform.hpp, contain).
bool start_in_job(const std::string& program, const std::vector<std::string>& args, DWORD flags,
                  const StandardHandles* handles, PROCESS_INFORMATION& started, HANDLE& job,
                  char* environment = nullptr, const char* cwd = nullptr);

// Ends `process` at once where it still runs, with ended_status, with all
// that runs in `job` (its job, or nullptr), and waits for it.
void end(HANDLE process, HANDLE job);

} // namespace child::windows
