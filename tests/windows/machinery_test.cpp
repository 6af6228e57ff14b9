// The Windows side's own machinery, where it decides a verdict: each part
// must be able to say no. (The Linux side's: ../support/machinery_test.cpp.)

#include "cases.hpp"
#include "child.hpp"
#include "console.hpp"
#include "program.hpp"
#include "require.hpp"

#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// What the stand-in interpreter writes first; it ends at once, with status 3.
const std::string stand_in_says = "stand-in interpreter:";

// A child that ends at once, through a pipe, did not wait for the key.
TEST(Machinery, AwaitKeySeesNoWaitWhereTheChildEndsAtOnce)
{
    child::Options o = program::options();
    o.program = program::stand_in_interpreter();
    child::Process p(o);
    const child::KeyWait seen = p.await_key(stand_in_says, "k");
    EXPECT_TRUE(seen.prompted);
    EXPECT_FALSE(seen.waited) << "a child that ended at once is said to have waited";
    EXPECT_TRUE(seen.ended);
    EXPECT_EQ(p.wait().exit_code, 3);
}

// A child that crashes ends with its exception's code, never with status 0:
// a crash of the program under test cannot read as its success.
TEST(Machinery, CrashedChildEndsWithTheExceptionsCode)
{
    child::Options o = program::options();
    o.program = program::crashing_child();
    const child::Result r = child::run(o);
    EXPECT_EQ(static_cast<DWORD>(r.exit_code), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

// A child that the test gives up on fails the test, saying so, and ends
// with what it started, wherever that runs (here a child of its own that
// would outlive it), and with a status that is not 0: a child that ran out
// of time never reads as one that succeeded.
TEST(Machinery, ChildGivenUpOnEndsWithAllItStartedAndNotWithZero)
{
    child::Options o = program::options();
    o.program = program::hanging_parent();
    child::Process p(o);
    ASSERT_TRUE(p.await_output("\n", child::prompt_limit));
    child::Result r;
    EXPECT_NONFATAL_FAILURE(r = p.wait(child::milliseconds(100)), "did not end within 0.1 s");
    EXPECT_TRUE(r.timed_out);
    EXPECT_NE(r.exit_code, 0) << "a child that ran out of time reads as a success";
    // Its child: gone, or on its way out (its id is not another's as long as
    // it has not ended and been let go of).
    const DWORD id = std::stoul(r.out);
    HANDLE its_child = OpenProcess(SYNCHRONIZE, FALSE, id);
    EXPECT_TRUE(its_child == nullptr
                || WaitForSingleObject(its_child, static_cast<DWORD>(child::end_limit.count()))
                       == WAIT_OBJECT_0)
        << "the child that it started, process " << id << ", still runs";
    if (its_child != nullptr) {
        CloseHandle(its_child);
    }
}

// A window station that is not shown is no desktop that a user sees: the
// console tests then say so, and do not run.
TEST(Machinery, SessionWithoutAShownWindowStationIsNotInteractive)
{
    HWINSTA shown = GetProcessWindowStation();
    HWINSTA hidden = CreateWindowStationW(nullptr, 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_NE(hidden, nullptr) << "no window station: error " << GetLastError();
    ASSERT_NE(SetProcessWindowStation(hidden), 0);
    const console::Session there = console::session();
    SetProcessWindowStation(shown);
    CloseWindowStation(hidden);
    EXPECT_NE(there.not_interactive.find("(not shown)"), std::string::npos) << there.said;
}

// Nor in a console, either way that a console program is started.
struct ConsoleCase : cases::Row<ConsoleCase> {
    bool of_its_own; // else in a console already open
};

class ConsoleWatch : public ::testing::TestWithParam<ConsoleCase> {
protected:
    void SetUp() override { PERIMETER_REQUIRE({program::display(), PERIMETER_NEEDS_XVFB}); }
};

TEST_P(ConsoleWatch, SeesNoWaitWhereTheProgramEndsAtOnce)
{
    const console::Seen seen =
        GetParam().of_its_own
            ? console::of_its_own(program::stand_in_interpreter(), stand_in_says, "stand-in.bmp")
            : console::already_open(program::stand_in_interpreter(), stand_in_says, "a line");
    ASSERT_EQ(seen.failed, "");
    EXPECT_FALSE(seen.key.waited) << "a program that ended at once is said to have waited";
    EXPECT_TRUE(seen.key.ended);
    EXPECT_EQ(seen.exit_code, 3U);
}

INSTANTIATE_TEST_SUITE_P(, ConsoleWatch,
                         ::testing::Values(ConsoleCase{{"of_its_own"}, true},
                                           ConsoleCase{{"already_open"}, false}),
                         cases::by_name);

} // namespace
