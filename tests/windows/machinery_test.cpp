// The Windows side's own machinery, where it decides a verdict: each part
// must be able to say no. (The wait for a key as the Windows side watches
// it: console_watch_test.cpp. The Linux side's: ../support/machinery_test.cpp,
// ../support/ending_test.cpp.)

#include "child.hpp"
#include "child_windows.hpp"
#include "console.hpp"
#include "program.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>

namespace {

// A child that crashes ends with its exception's code, never with status 0:
// a crash of the program under test cannot read as its success.
TEST(Machinery, CrashedChildEndsWithTheExceptionsCode)
{
    child::Options o = program::options();
    o.program = program::helper("crashing-child");
    const child::Result r = child::run(o);
    EXPECT_EQ(static_cast<DWORD>(r.exit_code), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

// Whether process `id` is gone, or on its way out within end_within (its id
// is not another's as long as it has not ended and been let go of).
bool gone(DWORD id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return true;
    }
    const bool ended =
        WaitForSingleObject(process, static_cast<DWORD>(child::end_within.count())) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// A child that the test ends ends with what it started, wherever that runs
// (here a child of its own, detached as far as it may be, that would outlive
// it), and with a status that is not 0: a child that ran out of time never
// reads as one that succeeded.
TEST(Machinery, ChildEndedEndsWithAllItStartedAndNotWithZero)
{
    child::Options o = program::options();
    o.program = program::helper("hanging-parent");
    child::Process p(o);
    ASSERT_TRUE(p.await_output("\n", child::prompt_within));
    const child::Result r = p.end();
    EXPECT_NE(r.exit_code, 0) << "a child that the test ended reads as a success";
    const DWORD id = std::stoul(r.out);
    EXPECT_TRUE(gone(id)) << "the child that it started, process " << id << ", still runs";
}

// Set for the test program that the next test starts, which then leaves what
// it started and ends.
const char* const leaving = "PERIMETER_LEAVING";
const char* const left_says = "left running:";

// As that program: starts hanging-parent as a plain child (in no job but the
// program's own), says its id and that of the child that it detached, and
// ends as CTest's limit ends a test program, by TerminateProcess: nothing of
// the program's own ends anything then.
void leave_a_hanging_parent()
{
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ASSERT_NE(CreatePipe(&read, &write, &inherit, 0), 0);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    const child::windows::StandardHandles handles{nullptr, write, write};
    PROCESS_INFORMATION started{};
    const bool ok =
        child::windows::start(program::helper("hanging-parent"), {}, 0, &handles, started);
    CloseHandle(write);
    ASSERT_TRUE(ok) << "hanging-parent did not start: error " << GetLastError();
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (line.find('\n') == std::string::npos && ReadFile(read, &c, 1, &got, nullptr) != 0
           && got == 1) {
        line += c;
    }
    std::printf("%s %lu %s", left_says, started.dwProcessId, line.c_str());
    (void)std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
}

// However a test program ends, nothing that it started runs on: the system
// ends it all with the program (child::platform::contain), also what a
// child of the program detached from it.
TEST(Machinery, ProgramEndedLeavesNothingThatItStarted)
{
    if (std::getenv(leaving) != nullptr) {
        leave_a_hanging_parent();
        return;
    }
    const ::testing::TestInfo& self = *::testing::UnitTest::GetInstance()->current_test_info();
    char exe[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, exe, sizeof exe);
    ASSERT_TRUE(length > 0 && length <= MAX_PATH);
    child::Options o = program::options(
        child::Sink::pipe,
        {std::string("--gtest_filter=") + self.test_suite_name() + "." + self.name()});
    o.program = std::string(exe, length);
    o.env = {std::string(leaving) + "=1"};
    child::Process p(o);
    const child::Result r = p.wait();
    ASSERT_EQ(r.exit_code, 3) << r.out << r.err;
    std::istringstream ids(r.out.substr(r.out.find(left_says) + std::strlen(left_says)));
    DWORD parent = 0;
    DWORD its_child = 0;
    ASSERT_TRUE(ids >> parent >> its_child) << r.out;
    // Before the Process goes, whose end would end them too.
    EXPECT_TRUE(gone(parent)) << "hanging-parent, process " << parent << ", still runs";
    EXPECT_TRUE(gone(its_child)) << "its detached child, process " << its_child << ", still runs";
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

} // namespace
