// Starting and watching a child on Linux: fork and exec, pipes, a
// pseudo-terminal, and the devices behind standard output. Each child leads
// a process group of its own, which is ended as a whole: what it started
// ends with it, also where its parent has gone (a shell's background jobs
// whose shell has ended). What left the group (a session of its own) is
// the test program's own child by then (contain), and ends as the last
// child goes.

#include "child.hpp"
#include "child_platform.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace child {

struct Handles {
    pid_t pid = -1; // the child's, and its process group's
    bool ended = false; // it has ended; it is reaped only with its group gone
    bool gone = false;  // its group is ended and it is reaped
    int exit_code = -1;
    int signal = 0;
    int in = -1;
    int out = -1;  // read side of a pipe or terminal, or -1
    int err = -1;
    int file = -1; // the regular file of Sink::file
};

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

void close_fd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void set_flag(int fd, int fd_flags, int status_flags)
{
    if (fd_flags != 0 && ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | fd_flags) != 0) {
        fail("fcntl");
    }
    if (status_flags != 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | status_flags) != 0) {
        fail("fcntl");
    }
}

// A pseudo-terminal whose slave side passes bytes through untouched.
void open_raw_terminal(int& master, int& slave)
{
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        fail("openpty");
    }
    set_flag(master, FD_CLOEXEC, 0);
    set_flag(slave, FD_CLOEXEC, 0);
    termios mode{};
    if (::tcgetattr(slave, &mode) != 0) {
        fail("tcgetattr");
    }
    ::cfmakeraw(&mode);
    if (::tcsetattr(slave, TCSANOW, &mode) != 0) {
        fail("tcsetattr");
    }
}

// A new temporary file, open with `flags`, that is gone once closed.
int temporary_file(int flags)
{
    std::string name = std::filesystem::temp_directory_path() / "perimeter-out-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        fail("mkostemp");
    }
    if (flags == O_RDWR) {
        ::unlink(name.c_str());
        return fd;
    }
    ::close(fd);
    const int reopened = ::open(name.c_str(), flags | O_CLOEXEC);
    ::unlink(name.c_str());
    if (reopened < 0) {
        fail("open " + name);
    }
    return reopened;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// The child's environment: `options.env`, or the test's own with it applied.
std::vector<std::string> environment(const Options& options)
{
    if (!options.inherit_env) {
        return options.env;
    }
    std::vector<std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('=') + 1);
        if (std::none_of(options.env.begin(), options.env.end(),
                         [&](const std::string& set) { return set.rfind(name, 0) == 0; })) {
            vars.push_back(var);
        }
    }
    for (const std::string& var : options.env) {
        if (var.back() != '=') {
            vars.push_back(var);
        }
    }
    return vars;
}

// Whether the child has ended (with `flags` WNOHANG, without waiting). It
// stays unreaped, so that its process group keeps its number until the
// group is ended (end).
bool reap(Handles& h, int flags)
{
    while (!h.ended) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(h.pid), &info, WEXITED | WNOWAIT | flags) != 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (info.si_pid != h.pid) {
            break; // still running
        }
        h.ended = true;
        if (info.si_code == CLD_EXITED) {
            h.exit_code = info.si_status;
        } else {
            h.signal = info.si_status;
        }
    }
    return h.ended;
}

// The children started and not yet ended with their groups, each kept
// unreaped once it has ended until then.
std::vector<pid_t> held;

bool is_held(pid_t pid)
{
    return std::find(held.begin(), held.end(), pid) != held.end();
}

// The parent and the state of the process whose number is the digits at
// the start of `name` (a name in /proc), in `parent` and `state`; whether it
// has one. Only calls that a signal handler may make.
bool stat_of(const char* name, pid_t& pid, pid_t& parent, char& state)
{
    char path[64] = "/proc/";
    std::size_t end = std::strlen(path);
    pid = 0;
    for (const char* digit = name; *digit >= '0' && *digit <= '9' && end < 48; ++digit) {
        pid = (pid * 10) + (*digit - '0');
        path[end++] = *digit;
    }
    std::memcpy(path + end, "/stat", 6);
    const int fd = pid > 0 ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        return false;
    }
    char stat[512];
    const ssize_t got = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    stat[got > 0 ? got : 0] = '\0';
    // "pid (name) state ppid ...", where the name may hold anything.
    const char* name_end = std::strrchr(stat, ')');
    if (name_end == nullptr || name_end + 4 >= stat + got) {
        return false;
    }
    state = name_end[2];
    parent = 0;
    for (const char* digit = name_end + 4; *digit >= '0' && *digit <= '9'; ++digit) {
        parent = (parent * 10) + (*digit - '0');
    }
    return true;
}

// Hands `each` the number and state of each process whose parent is this
// program. Only calls that a signal handler may make: open, read, close,
// getdents64 through syscall.
template <typename Each>
void each_child(Each each)
{
    const pid_t self = ::getpid();
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) {
        return;
    }
    alignas(8) char entries[4096];
    long n = 0;
    while ((n = ::syscall(SYS_getdents64, proc, entries, sizeof entries)) > 0) {
        for (long at = 0; at < n;) {
            // struct linux_dirent64: d_ino, d_off, d_reclen, d_type, d_name.
            unsigned short length = 0;
            std::memcpy(&length, entries + at + 16, sizeof length);
            pid_t pid = 0;
            pid_t parent = 0;
            char state = 0;
            if (stat_of(entries + at + 19, pid, parent, state) && parent == self) {
                each(pid, state);
            }
            at += length;
        }
    }
    ::close(proc);
}

// Reaps what children left behind them, handed to this program, as each
// ends: an ended process that nobody reaps would still show as running
// (kill -0) to whoever looks for it. Only where one has ended: a look that
// finds none costs one call.
void reap_what_was_left()
{
    siginfo_t ended{};
    if (::waitid(P_ALL, 0, &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == 0) {
        return;
    }
    each_child([](pid_t pid, char state) {
        if (state == 'Z' && !is_held(pid)) {
            ::waitpid(pid, nullptr, WNOHANG);
        }
    });
}

// Ends all that this program holds: its children, and theirs, which are
// handed to it as their parents end, until it has none (an ended child is
// reaped here, and a child that came since is ended at the next look).
// Safe in a signal handler.
void end_all_held()
{
    const int saved = errno;
    for (;;) {
        each_child([](pid_t pid, char /*state*/) { ::kill(pid, SIGKILL); });
        const pid_t reaped = ::waitpid(-1, nullptr, WNOHANG | __WALL);
        if (reaped < 0 && errno != EINTR) {
            break; // ECHILD: none left
        }
        if (reaped == 0) {
            const timespec moment{0, 1000000};
            ::nanosleep(&moment, nullptr);
        }
    }
    errno = saved;
}

extern "C" void end_all_and_stop(int sig)
{
    end_all_held();
    static_cast<void>(std::signal(sig, SIG_DFL));
    static_cast<void>(std::raise(sig));
}

extern "C" void end_all_at_exit()
{
    end_all_held();
}

// Waits up to `timeout_ms` for output and takes all that is there. A stream
// is closed at its end, or at an error such as EIO on a terminal whose every
// writer has gone.
void drain(Handles& h, int timeout_ms, std::string& out, std::string& err)
{
    pollfd fds[2] = {{h.out, POLLIN, 0}, {h.err, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? h.out : h.err;
        std::string& text = i == 0 ? out : err;
        if (fd < 0 || fds[i].revents == 0) {
            continue;
        }
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n == 0 || errno != EAGAIN) {
                    close_fd(fd);
                }
                break;
            }
        }
    }
}

} // namespace

std::string not_on_this_system(Sink /*sink*/)
{
    return ""; // Linux has each of them
}

std::string unavailable(Sink sink)
{
    if (sink == Sink::full_device && ::access("/dev/full", W_OK) != 0) {
        return "/dev/full is missing or not writable here (as root: mknod -m 666 /dev/full c 1 7)";
    }
    return "";
}

namespace platform {

void contain()
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        fail("prctl(PR_SET_CHILD_SUBREAPER)");
    }
    // A child that has ended must not take the test down with it.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    if (std::atexit(end_all_at_exit) != 0) {
        fail("atexit");
    }
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_DFL) {
            struct sigaction ends {};
            ends.sa_handler = end_all_and_stop;
            sigemptyset(&ends.sa_mask);
            ::sigaction(sig, &ends, nullptr);
        }
    }
}

Handles* start(const Options& options)
{
    auto h = std::make_unique<Handles>();
    int in_pipe[2];
    int err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    h->in = in_pipe[1];
    h->err = err_pipe[0];

    int child_out = -1; // what becomes the child's descriptor 1
    switch (options.sink) {
    case Sink::pipe: {
        int out_pipe[2];
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
            fail("pipe2");
        }
        h->out = out_pipe[0];
        child_out = out_pipe[1];
        break;
    }
    case Sink::file:
        h->file = temporary_file(O_RDWR);
        child_out = ::dup(h->file); // the same open file, so one shared offset
        break;
    case Sink::read_only_file:
        child_out = temporary_file(O_RDONLY);
        break;
    case Sink::terminal:
        open_raw_terminal(h->out, child_out);
        break;
    case Sink::hung_up_terminal: {
        int master = -1;
        open_raw_terminal(master, child_out);
        close_fd(master);
        break;
    }
    case Sink::full_device:
        child_out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (child_out < 0) {
            fail("open /dev/full");
        }
        break;
    case Sink::closed:
        break;
    }

    std::vector<std::string> argv = options.emulator;
    argv.push_back(options.program);
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env = environment(options);
    const std::vector<char*> argv_p = pointers(argv);
    const std::vector<char*> env_p = pointers(env);

    h->pid = ::fork();
    if (h->pid < 0) {
        fail("fork");
    }
    if (h->pid == 0) {
        ::setpgid(0, 0);
        ::dup2(in_pipe[0], 0);
        if (child_out >= 0) {
            ::dup2(child_out, 1);
        } else {
            ::close(1);
        }
        ::dup2(err_pipe[1], 2);
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argv_p[0], argv_p.data(), env_p.data());
        static const char message[] = "child: cannot execute the program\n";
        static_cast<void>(::write(2, message, sizeof message - 1));
        ::_exit(127);
    }

    // Also here, so that the group is there before the test may end it.
    ::setpgid(h->pid, h->pid);
    held.push_back(h->pid);
    ::close(in_pipe[0]);
    ::close(err_pipe[1]);
    close_fd(child_out);
    set_flag(h->err, 0, O_NONBLOCK);
    if (h->out >= 0) {
        set_flag(h->out, 0, O_NONBLOCK);
    }
    return h.release();
}

void close_handles(Handles* handles)
{
    const std::unique_ptr<Handles> h(handles);
    close_fd(h->in);
    close_fd(h->out);
    close_fd(h->err);
    close_fd(h->file);
}

void send(Handles& h, const std::string& bytes)
{
    std::size_t done = 0;
    while (h.in >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(h.in, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // the child no longer reads: what it got is what counts
        }
        done += static_cast<std::size_t>(n);
    }
}

void close_input(Handles& h)
{
    close_fd(h.in);
}

void close_output(Handles& h)
{
    close_fd(h.out);
}

bool look(Handles& h, milliseconds wait, std::string& out, std::string& err)
{
    drain(h, static_cast<int>(wait.count()), out, err);
    reap_what_was_left();
    return reap(h, WNOHANG);
}

bool output_open(const Handles& h)
{
    return h.out >= 0;
}

void end(Handles& h)
{
    if (h.gone) {
        return;
    }
    // Its group, whether it has ended or not: what it left there too.
    ::kill(-h.pid, SIGKILL);
    ::kill(h.pid, SIGKILL); // where it left its group
    reap(h, 0);
    while (::waitpid(h.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    h.gone = true;
    held.erase(std::find(held.begin(), held.end(), h.pid));
    // What the children left outside their groups, once none is running
    // that could still be its parent.
    if (held.empty()) {
        end_all_held();
    }
}

void finish(Handles& h, Result& result)
{
    if (h.file >= 0) {
        char buffer[4096];
        off_t offset = 0;
        ssize_t n = 0;
        while ((n = ::pread(h.file, buffer, sizeof buffer, offset)) > 0) {
            result.out.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
    }
    result.exit_code = h.exit_code;
    result.signal = h.signal;
}

} // namespace platform
} // namespace child
