// A child that echoes its arguments, each in brackets and nothing between:
// the rows of a table of arguments start it first, to see that theirs reach
// a child as they are.

#include <cstdio>

#include <fcntl.h>
#include <io.h>

int main(int argc, char** argv)
{
    // The bytes as they are: an argument's line end stays a line end.
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
    for (int i = 1; i < argc; ++i) {
        std::printf("[%s]", argv[i]);
    }
    return 0;
}
