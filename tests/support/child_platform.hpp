// What the waiting core (child.cpp) and test-support's main ask of each
// platform's part: holding all that the test program starts, starting a
// child, and looking at it (child_posix.cpp on Linux, child_windows.cpp on
// Windows). Only those four files include it.
#pragma once

#include "child.hpp"

#include <string>

namespace child::platform {

// The test program holds all it starts: called once, as its main starts,
// before any child. On Linux it is the subreaper of all it starts, so that
// what a child detaches (a process in a session of its own, as Xvfb and
// Wine's server are, whose parent has ended) becomes the program's own
// child, rather than init's: CTest, which ends a test that runs out of time
// with the processes that /proc shows as the test's by their parents
// (kwsysProcessKill in its Source/kwsys/ProcessUNIX.c), ends it too, and the
// program itself ends all it holds where it ends, normally or by SIGINT,
// SIGTERM or SIGHUP (a stopped run), and as the last child that it runs
// goes. On Windows it is in a job that ends everything in it with the
// program (child_windows.cpp says what holds under Wine).
void contain();

// Starts the child where all it starts can be ended with it: on Linux in a
// process group of its own, on Windows in a job object of its own.
Handles* start(const Options& options);
// Closes the handles of a child that has ended (end), and frees them.
void close_handles(Handles* handles);

void send(Handles& handles, const std::string& bytes);
void close_input(Handles& handles);
// Closes the test's end of standard output's pipe.
void close_output(Handles& handles);

// Waits up to `wait` for the child's end (or, once it has ended, for more
// output), then appends to `out` and `err` all the output that is there;
// returns whether the child has ended.
bool look(Handles& handles, milliseconds wait, std::string& out, std::string& err);

// Whether standard output can still bring anything.
bool output_open(const Handles& handles);

// Ends the child at once where it still runs, with all it started, whether
// it still runs or has ended, and waits for it: a child that it ended ends
// with no status that reads as success.
void end(Handles& handles);

// Fills in how the child ended, and appends to `result.out` what it left in
// the file of Sink::file.
void finish(Handles& handles, Result& result);

} // namespace child::platform
