// What a user of the program sees on Windows, with its standard handles
// redirected: the report, the real command interpreter's "pause" and its
// wait for a key, and the exit status.

#include "cases.hpp"
#include "child.hpp"
#include "expected.hpp"
#include "files.hpp"
#include "program.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using child::Sink;

TEST(Program, WaitsForAKeyAndNoMore)
{
    child::Process p(program::options());
    const child::KeyWait seen = p.await_key(program::prompt(), "k");
    ASSERT_TRUE(seen.prompted) << "no prompt " << ::testing::PrintToString(program::prompt());
    EXPECT_TRUE(seen.waited) << "ended before a key was pressed";
    EXPECT_TRUE(seen.ended) << "still running after the key, with its input open";
    const child::Result r = p.wait();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, program::redirected());
}

TEST(Program, StartsAloneInAFolder)
{
    const files::TempDir dir;
    const std::string exe = dir / "perimeter.exe";
    ASSERT_NE(CopyFileA(program::path().c_str(), exe.c_str(), TRUE), 0);
    child::Options o = program::options();
    o.program = exe;
    o.cwd = dir.path();
    const child::Result r = child::run(o, "k");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, program::redirected());
}

// A file gets the report and the prompt, in the order that the C runtime
// writes them (see program::redirected); so does a pipe, as every Arguments
// row asserts.
TEST(Redirected, ToAFileGetsTheReportAndThePrompt)
{
    const child::Result r = child::run(program::options(Sink::file), "k");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, program::redirected());
    EXPECT_EQ(r.err, "");
}

// Arguments, present or absent, change nothing: a pipe gets the report and
// the prompt, in the C runtime's order, and nothing on standard error.
class Arguments : public ::testing::TestWithParam<cases::Arguments> {};

TEST_P(Arguments, ChangeNeitherReportNorStatus)
{
    // Otherwise this row would not hand the program its arguments at all.
    child::Options echo = program::options(Sink::pipe, GetParam().args);
    echo.program = program::helper("echo-arguments");
    ASSERT_EQ(child::run(echo).out, GetParam().echoed()) << "the arguments do not reach a child";

    const child::Result r = child::run(program::options(Sink::pipe, GetParam().args), "k");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, program::redirected());
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(, Arguments, ::testing::ValuesIn(cases::arguments()), cases::by_name);

// A report that cannot be written is named, with the cause of the failed
// write, on standard error, and the status is 1.
class Unwritable : public ::testing::TestWithParam<cases::WriteFailure> {};

TEST_P(Unwritable, ReportFailsWithStatusOne)
{
    const child::Result r = child::run(program::options(GetParam().sink), "k");
    EXPECT_EQ(r.err, expected::write_failure_line(GetParam().reason, expected::line_end));
    EXPECT_EQ(r.exit_code, 1);
}

INSTANTIATE_TEST_SUITE_P(, Unwritable, ::testing::ValuesIn(cases::on_this_system(cases::write_failures())),
                         cases::by_name);

// A pipe whose reader goes once the prompt shows takes what came before and
// refuses the rest: the report's last write, at the end, fails (on Windows
// all of the report, which the C runtime holds back until then; under Wine
// its empty line), and that is a failure too. Windows says ERROR_NO_DATA
// for such a pipe, which the C runtime, as Wine's does, names EINVAL.
TEST(UnwritableAtTheEnd, ReaderGoneAtThePromptFailsWithStatusOne)
{
    child::Process p(program::options());
    ASSERT_TRUE(p.await_output(program::prompt(), child::prompt_within))
        << "no prompt " << ::testing::PrintToString(program::prompt());
    p.stop_reading();
    p.send("k");
    const child::Result r = p.wait();
    EXPECT_EQ(r.err, expected::write_failure_line("Invalid argument", expected::line_end));
    EXPECT_EQ(r.exit_code, 1);
}

// However the command interpreter fails, the program's own status is 0.
struct InterpreterCase : cases::Row<InterpreterCase> {
    bool stand_in;     // COMSPEC names the stand-in, which fails; else a file that is not there
    std::string wrote; // what the interpreter wrote
};

class Interpreter : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(Interpreter, FailingLeavesTheStatusAtZero)
{
    if (GetParam().stand_in) {
        // Otherwise this row would not try a failing interpreter at all.
        child::Options o = program::options(Sink::pipe, {"/c", "pause"});
        o.program = program::helper("stand-in-interpreter");
        ASSERT_NE(child::run(o).exit_code, 0) << "the stand-in interpreter does not fail";
    }
    const files::TempDir empty; // a PATH on which no interpreter is found
    child::Options o = program::options();
    o.env = {"COMSPEC=" + (GetParam().stand_in ? program::helper("stand-in-interpreter")
                                               : empty / "missing.exe"),
             "PATH=" + empty.path()};
    const child::Result r = child::run(o, "k");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, program::redirected(GetParam().wrote));
}

INSTANTIATE_TEST_SUITE_P(, Interpreter,
    ::testing::Values(InterpreterCase{{"fails"}, true, "stand-in interpreter: /c pause\r\n"},
                      InterpreterCase{{"missing"}, false, ""}),
    cases::by_name);

// The command interpreter gets the program's environment as the program got
// it: as COMSPEC, show-environment shows through the program just what it
// shows as a child of the test's own, the variables that the test set among
// them.
TEST(Environment, ReachesTheInterpreterUnchanged)
{
    child::Options o = program::options();
    const std::string set = R"(PERIMETER_SET=a  b=c;%PATH% "q" \)";
    o.env = {"COMSPEC=" + program::helper("show-environment"), set};
    child::Options shown = o;
    shown.program = program::helper("show-environment");
    const child::Result direct = child::run(shown);
    ASSERT_NE(direct.out.find(set + "\r\n"), std::string::npos) << direct.out;

    const child::Result r = child::run(o, "k");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, program::redirected(direct.out));
}

} // namespace
