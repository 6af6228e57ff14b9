// Starting and watching a child on Linux: fork and exec, pipes, a
// pseudo-terminal, and the devices behind standard output. Each child leads
// a process group of its own, which is ended as a whole: what it started
// ends with it, also where its parent has gone (as Wine's processes are
// started, and a shell's background jobs whose shell has ended).

#include "child.hpp"
#include "child_platform.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ; // NOLINT(readability-redundant-declaration)

namespace child {

struct Handles {
    pid_t pid = -1; // the child's, and its process group's
    bool ended = false; // it has ended; it is reaped only with its group gone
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
// group is ended in release.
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

// The process groups of the children that run now. A test program that a
// signal stops (Ctrl-C, or a whole run stopped by its group's SIGTERM, as
// ./check stops the Windows tree's) would leave them running, each in a
// group of its own that the signal does not reach: it ends them first.
std::array<std::atomic<pid_t>, 64> running_groups{};

extern "C" void end_the_children(int sig)
{
    for (const std::atomic<pid_t>& group : running_groups) {
        if (const pid_t pid = group.load(); pid > 0) {
            ::kill(-pid, SIGKILL);
        }
    }
    static_cast<void>(std::signal(sig, SIG_DFL));
    static_cast<void>(std::raise(sig));
}

// Puts `to` in the first slot that holds `from`: a group in a free slot (0),
// or 0 in place of a group. (A child beyond the table's size is ended all the same,
// only not by a signal that stops the test program.)
void swap_slot(pid_t from, pid_t to)
{
    for (std::atomic<pid_t>& slot : running_groups) {
        pid_t expected = from;
        if (slot.compare_exchange_strong(expected, to)) {
            return;
        }
    }
}

void end_children_on_stops()
{
    static const bool installed = [] {
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction was {};
            if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_DFL) {
                struct sigaction ends {};
                ends.sa_handler = end_the_children;
                sigemptyset(&ends.sa_mask);
                ::sigaction(sig, &ends, nullptr);
            }
        }
        return true;
    }();
    static_cast<void>(installed);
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

// Each child's process group holds what it starts, until the Linux side's
// own holding of the test program's children comes.
void contain() {}

Handles* start(const Options& options)
{
    // A child that has ended must not take the test down with it.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    end_children_on_stops();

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
        for (const int sig : {SIGINT, SIGTERM, SIGHUP}) { // the test program's own
            struct sigaction was {};
            if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == end_the_children) {
                static_cast<void>(std::signal(sig, SIG_DFL));
            }
        }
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
    swap_slot(0, h->pid);
    ::close(in_pipe[0]);
    ::close(err_pipe[1]);
    close_fd(child_out);
    set_flag(h->err, 0, O_NONBLOCK);
    if (h->out >= 0) {
        set_flag(h->out, 0, O_NONBLOCK);
    }
    return h.release();
}

void release(Handles* handles)
{
    const std::unique_ptr<Handles> h(handles);
    end(*h);
    // Then what it left behind, and only then the child's own number goes.
    ::kill(-h->pid, SIGKILL);
    swap_slot(h->pid, 0);
    while (::waitpid(h->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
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
    return reap(h, WNOHANG);
}

bool output_open(const Handles& h)
{
    return h.out >= 0;
}

void end(Handles& h)
{
    if (h.ended) {
        return;
    }
    const pid_t group = ::kill(-h.pid, 0) == 0 ? -h.pid : h.pid; // where it has no group
    // SIGTERM first, for a moment: a child that is a test program on this
    // driver (CTest's, in the tests of the tests) then ends its own
    // children's groups (end_the_children), which SIGKILL would leave running.
    ::kill(group, SIGTERM);
    const auto moment = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!reap(h, WNOHANG) && std::chrono::steady_clock::now() < moment) {
        ::poll(nullptr, 0, static_cast<int>(poll_step.count()));
    }
    ::kill(group, SIGKILL);
    reap(h, 0);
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
