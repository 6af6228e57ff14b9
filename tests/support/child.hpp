// Starts a program as a child process with its standard streams, working
// folder and environment chosen by the test, and watches it: what it writes,
// whether it waits for a key, and how it ends. Both sides use it: the Linux
// side through fork and exec (child_posix.cpp), the Windows side through
// CreateProcess (child_windows.cpp). How long each wait lasts is said here,
// once, for both.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace child {

using std::chrono::milliseconds;
using std::chrono::seconds;

// How often a wait looks again.
inline constexpr milliseconds poll_step{10};
// "A while": how long a child must run on without a key to count as waiting.
// Part of what is tested, so the same on every machine.
inline constexpr milliseconds a_while{500};

// The rest are guards against a hang, sized for a slow, busy machine of two
// cores, and scaled by the one factor that a slower machine may set (see
// guard). A wait that runs out of its guard fails the test where it gives up,
// naming what it waited for and the limit, and the child ends with all it
// started. Under CTest every wait also ends in time for that to be said
// before CTest's own limit for the test (tests/add-test.cmake) runs out.
//
// `base` scaled by PERIMETER_TIME_SCALE, a factor such as 3 or 1.5 (at most
// three digits after the point; 1 where it is not set), read here and by
// add-test.cmake, which scales CTest's limit for each test alike.
milliseconds guard(milliseconds base);

// Initialised from the environment, before anything that reads them in the
// same file (an inline variable comes first where its header is included).
// NOLINTBEGIN(bugprone-dynamic-static-initializers)
// How long a prompt may take to show; the first console of a Wine prefix
// takes a few seconds.
inline const milliseconds prompt_limit = guard(seconds(60));
// How long a child may take to end once it has its key.
inline const milliseconds end_limit = guard(seconds(60));
// How long a whole run may take before the test ends the child: a build in a
// copy of the sources, configure and all, included.
inline const milliseconds run_limit = guard(seconds(300));
// NOLINTEND(bugprone-dynamic-static-initializers)

// A verdict: how long a prompt may take to show.
inline constexpr milliseconds prompt_within = seconds(60);
// How long a child may take to end after its key, or a window to go away.
inline constexpr milliseconds end_within = seconds(60);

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
    bool timed_out = false; // ended by the test for running too long (which
                            // has failed the test, saying so)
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
// end_limit). A prompt that never shows while it still may, or an end that
// never comes, fails the test, naming the limit.
KeyWait await_key(KeyWatch& watch, milliseconds limit = prompt_limit);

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

    // Reads standard output until it holds `text` or the time is up (which
    // fails the test, saying so); returns whether it does. Only for the pipe
    // and terminal sinks.
    bool await_output(const std::string& text, milliseconds limit);

    // The wait for a key (child::await_key), where standard output shows
    // `prompt` and `key` goes to standard input, which stays open.
    KeyWait await_key(const std::string& prompt, const std::string& key,
                      milliseconds limit = prompt_limit);

    // Closes standard input, waits for the end and returns all it wrote.
    // After `limit` the test fails, saying what ran and for how long, and the
    // child ends with all it started.
    Result wait(milliseconds limit = run_limit);

    // Ends the child, with all it started, and returns all it wrote.
    Result end();

private:
    bool look(milliseconds wait);

    std::string what_; // the command line, for what a failure says
    std::unique_ptr<Handles, ReleaseHandles> handles_;
    std::string out_;
    std::string err_;
};

// Starts the child, hands it `input`, and waits for it.
Result run(const Options& options, const std::string& input = "");

} // namespace child
