// Starts a program as a child process with its standard handles, working
// folder and environment chosen by the test, and collects what it wrote and
// how it ended: the Windows side's counterpart of the Linux side's child driver.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace process {

// Where the child's standard output goes. Standard input and standard error
// are always pipes held by the test.
enum class Output {
    pipe,
    file,      // a file, read back once the child has ended
    read_only, // a file opened for reading only: every write to it fails
    none,      // no standard output handle at all
};

// What to start, and how; set the members by name.
struct Options {
    std::string program; // a path; no search is done
    std::vector<std::string> args;
    // Changes to the test's own environment: "NAME=value" sets NAME, "NAME="
    // removes it.
    std::vector<std::string> env;
    std::string cwd; // empty: the test's own
    Output out = Output::pipe;
};

struct Result {
    std::string out; // empty for the outputs that keep nothing
    std::string err;
    DWORD exit_code = 0;
    bool timed_out = false; // ended by the test for running too long
};

// How a child that waits for a key took it (see Child::await_key).
struct KeyWait {
    bool prompted = false; // its output came to show the prompt
    bool waited = false;   // it then ran on for a while without the key
    bool ended = false;    // after the key it ended, its input still open
};

class Child {
public:
    explicit Child(const Options& options);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&&) = delete;
    Child& operator=(Child&&) = delete;

    void send(const std::string& bytes); // to the child's standard input

    // Whether the child runs on for all of `period_ms`.
    bool stays_running(DWORD period_ms);

    // Reads standard output until it holds `text` or the time is up; returns
    // whether it does. Only for Output::pipe.
    bool await_output(const std::string& text, DWORD limit_ms);

    // Waits up to `limit_ms` until standard output shows `prompt`; if it
    // does, looks whether the child waits, hands it `key`, and looks whether
    // it ends by itself while its input stays open.
    KeyWait await_key(const std::string& prompt, const std::string& key, DWORD limit_ms);

    // Closes standard input, waits for the end (ending the child after
    // `limit_ms`) and returns all it wrote.
    Result wait(DWORD limit_ms = 60000);

private:
    void drain();

    PROCESS_INFORMATION started_{};
    HANDLE in_ = nullptr;
    HANDLE out_ = nullptr;  // read side of the output pipe
    HANDLE err_ = nullptr;
    HANDLE file_ = nullptr; // the file of Output::file
    std::string out_text_;
    std::string err_text_;
};

// Starts the child, hands it `input`, and waits for it.
Result run(const Options& options, const std::string& input = "");

// A command line's word for `arg`, quoted as the C runtime splits it.
std::string quoted(const std::string& arg);

// The full path of `path` (relative to the working folder).
std::string full_path(const std::string& path);

} // namespace process
