// Writes a line and then, reading nothing, ends by itself with status 3
// after the milliseconds that its argument gives: a program that ends at
// once, as the stand-in interpreter does, on a machine too busy to end it
// before the while is over.

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    std::printf("ends late:\n");
    static_cast<void>(std::fflush(stdout));
    Sleep(argc > 1 ? static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)) : 0);
    return 3;
}
