// How a test's child ends, and that nothing it started outlives it: a child
// that a signal ends has no exit status; one that the test ends, or that
// ends by itself, ends with all it started; a test that hangs, or a test
// program that ends or is stopped while its child runs, leaves nothing
// running. Each part must be able to say no. (The rest of the tests' own
// machinery: machinery_test.cpp.)

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"
#include "text.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

// A child that a signal ends has no exit status: a crash of the program
// under test can never read as status 0.
TEST(Machinery, ChildEndedByASignalHasNoExitStatus)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", "kill -SEGV $$"};
    const child::Result r = child::run(o);
    EXPECT_EQ(r.exit_code, -1);
    EXPECT_EQ(r.signal, SIGSEGV);
}

// Whether process `pid` ends within `limit`: is gone, or has ended and waits
// to be reaped by whichever process it was handed to.
bool ends_within(pid_t pid, child::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) {
            return true;
        }
        std::string stat;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
        if (const std::size_t name_end = stat.rfind(") "); name_end != std::string::npos
                                                           && stat.compare(name_end + 2, 1, "Z") == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(child::poll_step);
    }
}

// A child ends with all it started, whether the test ends it (Process::end)
// or it ends by itself: also what no longer has it as a parent, such as the
// background job of a shell that has ended, or a process in a session of its
// own (as Xvfb and Wine's server run), whose parent has ended. A child that
// the test ended never reads as a success. Each script writes the number of
// what it leaves behind.
struct ChildEndsCase : cases::Row<ChildEndsCase> {
    std::string script; // for /bin/sh -c
    bool ended_by_the_test;
};

class ChildEnds : public ::testing::TestWithParam<ChildEndsCase> {};

TEST_P(ChildEnds, WithAllItStarted)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", GetParam().script};
    std::optional<child::Process> p(std::in_place, o);
    ASSERT_TRUE(p->await_output("\n"));
    const bool ended = GetParam().ended_by_the_test;
    const child::Result r = ended ? p->end() : p->wait();
    EXPECT_EQ(r.exit_code, ended ? -1 : 0) << r.err;
    EXPECT_EQ(r.signal, ended ? SIGKILL : 0);
    if (!ended) {
        p.reset(); // its release, the last child's
    }
    const pid_t left = std::stoi(r.out);
    EXPECT_TRUE(ends_within(left, child::end_within)) << "what it started, process " << left << ", still runs";
}

INSTANTIATE_TEST_SUITE_P(, ChildEnds,
    ::testing::Values(
        ChildEndsCase{{"given_up_on_with_a_background_job"}, "sh -c 'sleep 600 & echo $!'; exec sleep 600", true},
        ChildEndsCase{{"given_up_on_with_a_session_of_its_own"},
                      "setsid -f sh -c 'echo $$; exec sleep 600'; exec sleep 600", true},
        ChildEndsCase{{"by_itself_with_a_session_of_its_own"}, "setsid -f sh -c 'echo $$; exec sleep 600'", false}),
    cases::by_name);

// The inner tests' children (hung_tests), which each detach a process into
// a session of its own that outlives its parent, and hang: the processes
// that `name`'s files in `build` name, the test program's, its child's and
// the detached one's, are all gone. Where a file is still empty, what
// writes it has not started.
void nothing_left_of(const std::string& build, const std::string& name)
{
    const std::string ran = build + "/" + name + ".ran";
    const std::string left = build + "/" + name + ".left";
    const auto deadline = std::chrono::steady_clock::now() + child::prompt_within;
    while (files::read(ran).empty() || files::read(left).empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << name << "'s child did not start";
        std::this_thread::sleep_for(child::poll_step);
    }
    std::istringstream pids(files::read(ran) + files::read(left));
    for (const char* what : {"its test program", "its child", "what the child detached"}) {
        pid_t pid = 0;
        pids >> pid;
        EXPECT_TRUE(ends_within(pid, child::end_within)) << name << ": " << what << ", process " << pid
                                                         << ", still runs";
    }
}

const char* const hung_tests = R"(#include "child.hpp"
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
// A child that writes its program's number and its own to NAME.ran, then
// detaches a process that writes its number to NAME.left, and hangs.
child::Options detaching(const std::string& name)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", "echo $PPID $$ >" + name + ".ran; setsid -f sh -c 'echo $$ >" + name
                        + ".left; exec sleep 600'; until [ -s " + name
                        + ".left ]; do sleep 0.01; done; echo detached; exec sleep 600"};
    return o;
}
TEST(Child, Hangs) { child::Process(detaching("hangs")).wait(); }
TEST(Child, EndsItsProgram)
{
    child::Process p(detaching("ends"));
    ASSERT_TRUE(p.await_output("detached"));
    std::exit(1);
}
)";

// The program of hung_tests' test that hangs, stopped as a whole run is
// stopped: it ends by the signal, and leaves nothing running.
void stopped_by_a_signal(const files::TempDir& dir)
{
    std::filesystem::remove(dir / "build/hangs.ran");
    std::filesystem::remove(dir / "build/hangs.left");
    child::Options by_hand;
    by_hand.program = dir / "build/tests";
    by_hand.args = {"--gtest_filter=Child.Hangs"};
    by_hand.cwd = dir / "build";
    by_hand.inherit_env = true;
    child::Process stopped(by_hand);
    const auto deadline = std::chrono::steady_clock::now() + child::prompt_within;
    while (files::read(dir / "build/hangs.left").empty()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the test's child did not start";
        std::this_thread::sleep_for(child::poll_step);
    }
    std::istringstream program(files::read(dir / "build/hangs.ran"));
    pid_t pid = 0;
    program >> pid;
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(stopped.wait().signal, SIGTERM) << "the stopped test program did not end by the signal";
    nothing_left_of(dir / "build", "hangs");
}

// The line of CTest's output `out` that gives the verdict of `test`, or "".
std::string verdict_of(const std::string& out, const std::string& test)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" Test ") != std::string::npos && line.find(": " + test + " ") != std::string::npos) {
            return line;
        }
    }
    return "";
}

// A test that hangs is failed by CTest's limit for it, which a factor of the
// test run scales (here to 3 s), and leaves nothing running, nor does a test
// program that ends while its child runs: a process that a child detached
// ends with the rest. Then the program of the test that hangs stopped as a
// whole run is (Ctrl-C, or ./check ending its group): by a signal, with
// which it ends, leaving nothing running. The test holds each run until it
// has looked: what the run left would end with it (contain).
TEST(Machinery, HungTestTimesOutAndLeavesNothingRunning)
{
    const files::TempDir dir;
    build::test_program(dir.path(), hung_tests, PERIMETER_CXX);
    child::Options ctest;
    ctest.program = PERIMETER_CTEST;
    ctest.env = {"PERIMETER_TIME_SCALE=0.005"};
    ctest.inherit_env = true;
    // The limit as CTest lists it: without it, the run would hang.
    ctest.args = {"--test-dir", dir / "build", "-R", "Hangs", "--show-only=json-v1"};
    const std::string listed = text::one_line(child::run(ctest).out);
    const std::string timeout = R"("name" : "TIMEOUT", "value" : 3)";
    const std::size_t at = listed.find(timeout);
    ASSERT_TRUE(at != std::string::npos && std::isdigit(listed[at + timeout.size()]) == 0) << listed;
    ctest.args = {"--test-dir", dir / "build", "--verbose"};
    child::Process run(ctest);
    const child::Result ran = run.wait();
    EXPECT_NE(verdict_of(ran.out, "tests.Child.Hangs").find("***Timeout"), std::string::npos) << ran.out;
    EXPECT_NE(verdict_of(ran.out, "tests.Child.EndsItsProgram").find("***Failed"), std::string::npos)
        << ran.out;
    EXPECT_NE(ran.out.find("Test timeout computed to be: 3\n"), std::string::npos) << ran.out;
    nothing_left_of(dir / "build", "hangs");
    nothing_left_of(dir / "build", "ends");
    stopped_by_a_signal(dir);
}

} // namespace
