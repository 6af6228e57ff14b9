// A child that hangs with a child of its own: starts itself again as its
// child (with the argument "child"), writes that child's process id and a
// line end, and waits for ever, as its child does. What a test gives up on
// must end with all it started.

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
    if (length == 0 || length > MAX_PATH
        || CreateProcessA(self, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &started)
               == 0) {
        (void)std::fprintf(stderr, "hanging parent: its child did not start: error %lu\n",
                           GetLastError());
        return 2;
    }
    std::printf("%lu\n", started.dwProcessId);
    (void)std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
