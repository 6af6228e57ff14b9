// A stand-in for the command interpreter, for COMSPEC: says what it was
// asked to run, says on standard error that it fails, and fails.
//
// The C runtime's system() starts COMSPEC with a command line that begins
// with COMSPEC's path unquoted, so a path with a blank in it arrives as
// several arguments: what it was asked to run is what follows "/c".

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    int first = 1;
    while (first < argc && std::strcmp(argv[first], "/c") != 0) {
        ++first;
    }
    if (first == argc) {
        first = 1;
    }
    std::printf("stand-in interpreter:");
    for (int i = first; i < argc; ++i) {
        std::printf(" %s", argv[i]);
    }
    std::printf("\n");
    (void)std::fprintf(stderr, "stand-in interpreter: failing with status 3\n");
    return 3;
}
