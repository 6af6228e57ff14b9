// A child that hangs with a child of its own, which it detaches as far as it
// may: starts itself again as its child (with the argument "child") out of
// its job where the job lets it (CREATE_BREAKAWAY_FROM_JOB), else still in
// it, and either way without its console and in a process group of its
// own; writes that child's process id and a line end, and waits for ever,
// as its child does. What a test gives up on, and what a test program
// leaves as it ends, must end with all it started.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "child") == 0) {
        Sleep(INFINITE);
        return 0;
    }
    char self[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = "\"" + std::string(self, length) + "\" child";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const DWORD detached = DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
    const auto start = [&](DWORD flags) {
        return CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, flags, nullptr,
                              nullptr, &startup, &started)
               != 0;
    };
    if (length == 0 || length > MAX_PATH
        || !(start(detached | CREATE_BREAKAWAY_FROM_JOB) || start(detached))) {
        (void)std::fprintf(stderr, "hanging parent: its child did not start: error %lu\n",
                           GetLastError());
        return 2;
    }
    std::printf("%lu\n", started.dwProcessId);
    (void)std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
