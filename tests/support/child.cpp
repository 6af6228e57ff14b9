#include "child.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace child {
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

} // namespace

std::string unavailable(Sink sink)
{
    if (sink == Sink::full_device && ::access("/dev/full", W_OK) != 0) {
        return "/dev/full is missing or not writable here (as root: mknod -m 666 /dev/full c 1 7)";
    }
    return "";
}

Process::Process(const Options& options)
{
    // A child that has ended must not take the test down with it.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));

    int in_pipe[2];
    int err_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        fail("pipe2");
    }
    in_ = in_pipe[1];
    err_ = err_pipe[0];

    int child_out = -1; // what becomes the child's descriptor 1
    switch (options.sink) {
    case Sink::pipe: {
        int out_pipe[2];
        if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
            fail("pipe2");
        }
        out_ = out_pipe[0];
        child_out = out_pipe[1];
        break;
    }
    case Sink::file: {
        std::string name = std::filesystem::temp_directory_path() / "perimeter-out-XXXXXX";
        file_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (file_ < 0) {
            fail("mkostemp");
        }
        ::unlink(name.c_str());
        child_out = ::dup(file_); // the same open file, so one shared offset
        break;
    }
    case Sink::terminal:
        open_raw_terminal(out_, child_out);
        break;
    case Sink::hung_up: {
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
    std::vector<std::string> env = options.env;
    const std::vector<char*> argv_p = pointers(argv);
    const std::vector<char*> env_p = pointers(env);

    pid_ = ::fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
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

    ::close(in_pipe[0]);
    ::close(err_pipe[1]);
    close_fd(child_out);
    set_flag(err_, 0, O_NONBLOCK);
    if (out_ >= 0) {
        set_flag(out_, 0, O_NONBLOCK);
    }
}

Process::~Process()
{
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
    close_fd(file_);
}

void Process::send(const std::string& bytes)
{
    std::size_t done = 0;
    while (in_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return; // the child no longer reads: what it got is what counts
        }
        done += static_cast<std::size_t>(n);
    }
}

void Process::close_input()
{
    close_fd(in_);
}

bool Process::reap(int flags)
{
    if (!ended_ && ::waitpid(pid_, &status_, flags) == pid_) {
        ended_ = true;
    }
    return ended_;
}

bool Process::running()
{
    return !reap(WNOHANG);
}

bool Process::stays_running(std::chrono::milliseconds period)
{
    const auto deadline = std::chrono::steady_clock::now() + period;
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return true;
        }
        drain(10);
    }
    return false;
}

// Waits up to `timeout_ms` for output and takes all that is there. A stream
// is closed at its end, or at an error such as EIO on a terminal whose every
// writer has gone.
void Process::drain(int timeout_ms)
{
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (::poll(fds, 2, timeout_ms) <= 0) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        int& fd = i == 0 ? out_ : err_;
        std::string& text = i == 0 ? out_text_ : err_text_;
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

bool Process::await_output(const std::string& text, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out_text_.find(text) == std::string::npos && out_ >= 0
           && std::chrono::steady_clock::now() < deadline) {
        drain(10);
    }
    return out_text_.find(text) != std::string::npos;
}

KeyWait Process::await_key(const std::string& prompt, const std::string& key,
                           std::chrono::milliseconds limit)
{
    KeyWait seen;
    seen.prompted = await_output(prompt, limit);
    if (seen.prompted) {
        seen.waited = stays_running(std::chrono::milliseconds(300));
        send(key);
        seen.ended = !stays_running(std::chrono::seconds(30));
    }
    return seen;
}

Result Process::wait(std::chrono::milliseconds limit)
{
    close_input();
    Result result;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!reap(WNOHANG)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            reap(0);
            result.timed_out = true;
            break;
        }
        drain(10);
    }
    // Everything the child wrote is in the streams now. A process it left
    // behind may still hold them open, so take what is there and no more.
    std::size_t before = 0;
    do {
        before = out_text_.size() + err_text_.size();
        drain(0);
    } while (out_text_.size() + err_text_.size() != before);

    if (file_ >= 0) {
        char buffer[4096];
        off_t offset = 0;
        ssize_t n = 0;
        while ((n = ::pread(file_, buffer, sizeof buffer, offset)) > 0) {
            out_text_.append(buffer, static_cast<std::size_t>(n));
            offset += n;
        }
    }

    result.out = out_text_;
    result.err = err_text_;
    if (WIFEXITED(status_)) {
        result.exit_code = WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
        result.signal = WTERMSIG(status_);
    }
    return result;
}

Result run(const Options& options, const std::string& input)
{
    Process process(options);
    process.send(input);
    return process.wait();
}

} // namespace child
