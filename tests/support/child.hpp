// Starts a program as a child process with its standard streams, working
// folder and whole environment chosen by the test, and collects what it
// wrote and how it ended.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

namespace child {

// Where the child's standard output goes. Standard input and standard error
// are always pipes held by the test.
enum class Sink {
    pipe,
    file,          // a regular file, read back once the child has ended
    terminal,      // a pseudo-terminal in raw mode, so bytes arrive unaltered
    full_device,   // /dev/full: every write fails with ENOSPC
    closed,        // descriptor 1 is not open at all
    hung_up,       // a terminal whose other side is gone: writes fail with EIO
};

// Why `sink` cannot be had on this machine, and how to get it; "" where it can.
std::string unavailable(Sink sink);

// What to start, and how; set the members by name.
struct Options {
    std::vector<std::string> emulator; // runs the program, e.g. {"/usr/bin/wine"}
    std::string program;               // a path; no PATH search is done
    std::vector<std::string> args;
    std::vector<std::string> env;      // the whole environment, NAME=value
    std::string cwd;                   // empty: the test's own
    Sink sink = Sink::pipe;
};

struct Result {
    std::string out;         // empty for the sinks that keep nothing
    std::string err;
    int exit_code = -1;      // -1 unless the child exited normally
    int signal = 0;          // the signal that ended it, or 0
    bool timed_out = false;  // killed by the test for running too long
};

// How a child that waits for a key took it (see Process::await_key).
struct KeyWait {
    bool prompted = false; // its output came to show the prompt
    bool waited = false;   // it then ran on for a while without the key
    bool ended = false;    // after the key it ended, its input still open
};

class Process {
public:
    explicit Process(const Options& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&&) = delete;
    Process& operator=(Process&&) = delete;

    void send(const std::string& bytes);  // to the child's standard input
    // Whether the child runs on for all of `period`, looking every 10 ms.
    bool stays_running(std::chrono::milliseconds period);

    // Reads standard output until it holds `text` or the time is up; returns
    // whether it does. Only for the pipe and terminal sinks.
    bool await_output(const std::string& text, std::chrono::milliseconds limit);

    // Waits up to `limit` until standard output shows `prompt`; if it does,
    // looks whether the child waits, hands it `key`, and looks whether it
    // ends by itself while its input stays open.
    KeyWait await_key(const std::string& prompt, const std::string& key,
                      std::chrono::milliseconds limit);

    // Closes standard input, waits for the end (killing the child after
    // `limit`) and returns all it wrote.
    Result wait(std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    void close_input();
    bool running();
    void drain(int timeout_ms);
    bool reap(int flags);

    pid_t pid_ = -1;
    int status_ = 0;
    bool ended_ = false;
    int in_ = -1;
    int out_ = -1;  // read side of a pipe or terminal, or -1
    int err_ = -1;
    int file_ = -1; // the regular file of Sink::file
    std::string out_text_;
    std::string err_text_;
};

// Starts the child, hands it `input`, and waits for it.
Result run(const Options& options, const std::string& input = "");

} // namespace child
