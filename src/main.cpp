// perimeter: reports the perimeter of a square whose side is 4, then has the
// command interpreter run "pause", so that on Windows the console stays open
// until a key is pressed.

#include <cstdio>
#include <cstdlib>

int main()
{
    const int side = 4;
    const int perimeter = side * 4;

    std::printf("%d\n\n", perimeter);

    // The report is deliberately not flushed first: a console already shows
    // it, and a file or pipe receives it after whatever the command wrote.
    // What becomes of the command is the interpreter's to report; its status
    // is not the program's.
    [[maybe_unused]] const int command_status =
        std::system("pause"); // NOLINT(cert-env33-c): running it is the job

    // A report that never reached its destination is a failure, not success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::perror("perimeter: cannot write the report");
        return 1;
    }
    return 0;
}
