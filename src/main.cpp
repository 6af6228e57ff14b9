// perimeter: reports the perimeter of a square whose side is fixed below,
// then has the command interpreter run "pause", so that on Windows the
// console stays open until a key is pressed.

#include <cerrno>
#include <cstdio>
#include <cstdlib>

int main()
{
    const int side = 4;
    const int perimeter = side * 4;

    std::printf("%d\n\n", perimeter);
    // Where the report is written out at once (a console, a terminal), a
    // failed write sets the error flag now, and only errno says why: keep the
    // cause before the command overwrites it.
    const int write_error = std::ferror(stdout) != 0 ? errno : 0;

    // The report is deliberately not flushed first: a console already shows
    // it, and a file or pipe receives it after whatever the command wrote.
    // What becomes of the command is the interpreter's to report; its status
    // is not the program's.
    [[maybe_unused]] const int command_status =
        std::system("pause"); // NOLINT(cert-env33-c): running it is the job

    // A report that never reached its destination is a failure, not success.
    // Its cause is that of the write which failed, or none where none is
    // known: never one left behind by the command.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        if (write_error != 0) {
            errno = write_error;
        }
        if (errno != 0) {
            std::perror("perimeter: cannot write the report");
        } else {
            static_cast<void>(std::fputs("perimeter: cannot write the report\n", stderr));
        }
        return 1;
    }
    return 0;
}
