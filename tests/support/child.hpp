// Starts a program as a child process with its standard streams, working
// folder and environment chosen by the test, and watches it: what it writes,
// whether it waits for a key, and how it ends. Both sides use it: the Linux
// side through fork and exec (child_posix.cpp), the Windows side through
// CreateProcess (child_windows.cpp). How long each wait lasts is said here,
// once, for both. Each is part of a verdict, and so the same on every
// machine: no wait here guards against a hang, which CTest's limit for each
// test does alone (tests/discover.cmake).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace child {

using std::chrono::milliseconds;

// How often a wait looks again.
inline constexpr milliseconds poll_step{10};
// "A while": how long a child must run on without a key to count as waiting.
inline constexpr milliseconds a_while{500};
// How long a prompt or an awaited text may take to show: past it the program
// did not show it. Sized for a slow, busy machine of two cores, on which the
// first console of a Wine prefix takes a few seconds.
inline constexpr milliseconds prompt_within{std::chrono::seconds(60)};
// How long a child may take to end once it has its key, or a window to go
// away once its program has ended.
inline constexpr milliseconds end_within{std::chrono::seconds(60)};

// Where the child's standard output goes. Standard input and standard error
// are always pipes held by the test. Not every platform has every one.
enum class Sink : std::uint8_t {
    pipe,
    file,             // a regular file, read back once the child has ended
    read_only_file,   // a file open for reading only: every write fails
    closed,           // no standard output at all
    terminal,         // Linux: a pseudo-terminal in raw mode, bytes unaltered
    hung_up_terminal, // Linux: a terminal whose other side is gone (EIO)
    full_device,      // Linux: /dev/full, where every write fails (ENOSPC)
};

// Why this system has no such standard output as `sink` at all ("" where it
// has one): a table's row for it is left out on this side, by this reason.
std::string not_on_this_system(Sink sink);

// Why `sink` cannot be had on this machine, and how to get it; "" where it can.
std::string unavailable(Sink sink);

// What to start, and how; set the members by name.
struct Options {
    std::vector<std::string> emulator; // runs the program, e.g. {"/usr/bin/wine"}
    std::string program;               // a path; no search is done
    std::vector<std::string> args;
    // NAME=value: the child's whole environment, or with `inherit_env` the
    // changes to the test's own ("NAME=" then removes NAME).
    std::vector<std::string> env;
    bool inherit_env = false;
    std::string cwd; // empty: the test's own
    Sink sink = Sink::pipe;
};

struct Result {
    std::string out;        // empty for the sinks that keep nothing
    std::string err;
    int exit_code = -1;     // -1 unless the child exited normally (on Windows,
                            // not 0 where the test ended it)
    int signal = 0;         // Linux: the signal that ended it, or 0
};

// How a child that waits for a key took it (see await_key).
struct KeyWait {
    bool prompted = false; // it came to show the prompt
    bool waited = false;   // it then ran on for a while without the key
    bool ended = false;    // after the key it ended, its input still open
};

// What one way of watching a child offers the wait for a key: its output
// (Process::await_key) or the console that it writes into (console.hpp).
class KeyWatch {
public:
    // Waits up to `wait` for the child's end, then looks once: whether the
    // prompt shows by now.
    virtual bool shows_prompt(milliseconds wait) = 0;
    // Whether a later look may still show it.
    virtual bool may_show_it() = 0;
    // Whether the child ends within `wait`.
    virtual bool ends_within(milliseconds wait) = 0;
    // Hands the child one key.
    virtual void press_key() = 0;
    // Done after the while without a key, just before the key.
    virtual void before_key() {}
    // What the child has shown so far, for what a failure says ("": nothing
    // to add).
    [[nodiscard]] virtual std::string shown() const { return ""; }

protected:
    KeyWatch() = default;
    KeyWatch(const KeyWatch&) = default;
    KeyWatch& operator=(const KeyWatch&) = default;
    KeyWatch(KeyWatch&&) = default;
    KeyWatch& operator=(KeyWatch&&) = default;
    ~KeyWatch() = default;
};

// The wait for a key, one sequence for every way of watching: waits up to
// `limit` until the prompt shows; if it does, looks whether the child waits
// a while, hands it its key, and looks whether it ends by itself (within
// end_within). A prompt that never shows while it still may, or an end that
// never comes, fails the test, naming the limit.
KeyWait await_key(KeyWatch& watch, milliseconds limit = prompt_within);

// The handles of one running child, as its platform holds them.
struct Handles;
struct ReleaseHandles {
    void operator()(Handles* handles) const;
};

class Process {
public:
    explicit Process(const Options& options);
    // Once the Process is gone, so is the child, and all it started.
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&&) = delete;
    Process& operator=(Process&&) = delete;

    void send(const std::string& bytes); // to the child's standard input

    // Closes the test's end of a pipe behind standard output, as a reader
    // that has gone: the child's writes from then on fail.
    void stop_reading();

    // Whether the child runs on for all of `period`.
    bool stays_running(milliseconds period);

    // Reads standard output until it holds `text` or `limit` is up (which
    // fails the test, naming the text, the limit and what the child wrote);
    // returns whether it does. Only for the pipe and terminal sinks.
    bool await_output(const std::string& text, milliseconds limit = prompt_within);

    // The wait for a key (child::await_key), where standard output shows
    // `prompt` and `key` goes to standard input, which stays open.
    KeyWait await_key(const std::string& prompt, const std::string& key,
                      milliseconds limit = prompt_within);

    // Closes standard input, waits for the end, however long it takes, and
    // returns all it wrote.
    Result wait();

    // Ends the child now, with all it started, and returns all it wrote: for
    // a test that stops on purpose what it started.
    Result end();

private:
    bool look(milliseconds wait);
    Result collect();

    std::string what_; // the command line, for what a failure says
    std::unique_ptr<Handles, ReleaseHandles> handles_;
    std::string out_;
    std::string err_;
};

// Starts the child, hands it `input`, and waits for it.
Result run(const Options& options, const std::string& input = "");

} // namespace child
