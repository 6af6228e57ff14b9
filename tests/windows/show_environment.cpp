// A child that shows its environment as it sees it: each variable, NAME=value,
// on a line of its own, in the order that it has them. As COMSPEC, it shows
// what reaches the command interpreter.

#include <windows.h>

#include <cstdio>
#include <cstring>

int main()
{
    char* block = GetEnvironmentStringsA();
    for (const char* var = block; var != nullptr && *var != '\0'; var += std::strlen(var) + 1) {
        std::printf("%s\n", var);
    }
    FreeEnvironmentStringsA(block);
    return 0;
}
