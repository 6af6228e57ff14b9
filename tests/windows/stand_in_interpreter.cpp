// A stand-in for the command interpreter, for COMSPEC: says what it was
// asked to run, and fails.

#include <cstdio>

int main(int argc, char** argv)
{
    std::printf("stand-in interpreter:");
    for (int i = 1; i < argc; ++i) {
        std::printf(" %s", argv[i]);
    }
    std::printf("\n");
    return 3;
}
