// What a user of the program sees on Linux: the report's bytes, the "pause"
// command handed to the interpreter, the order of their output, the wait,
// and the exit status.

#include "cases.hpp"
#include "child.hpp"
#include "expected.hpp"
#include "files.hpp"
#include "require.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

using child::Sink;

using expected::report;
const std::string paused = "paused\n"; // what the stand-in writes

class Perimeter : public ::testing::Test {
protected:
    files::TempDir dir;
    std::string bin = dir / "bin"; // the program's whole PATH
    std::string log = dir / "pause.log";

    void SetUp() override { std::filesystem::create_directory(bin); }

    // Puts a stand-in for "pause" on PATH. It logs each run with its number
    // of arguments, writes a line, reads one line of input and logs it, then
    // runs `end`.
    void install_pause(const std::string& end = "exit 0") const
    {
        files::write(bin + "/pause",
                     "#!/bin/sh\n"
                     "printf 'run %s\\n' \"$#\" >> \"$PAUSE_LOG\"\n"
                     "printf 'paused\\n' 2>/dev/null\n"
                     "IFS= read -r key\n"
                     "printf 'key %s\\n' \"$key\" >> \"$PAUSE_LOG\"\n"
                         + end + "\n",
                     true);
    }

    [[nodiscard]] child::Options options(Sink sink = Sink::pipe,
                                         std::vector<std::string> args = {}) const
    {
        child::Options o;
        // The program, or in a second test program of these sources
        // (PERIMETER_SANITIZED) its build with sanitizers.
        o.program = PERIMETER_PROGRAM;
        o.args = std::move(args);
        // LC_ALL pins the language of the messages that the tests compare.
        o.env = {"PATH=" + bin, "PAUSE_LOG=" + log, "LC_ALL=C"};
        o.sink = sink;
        return o;
    }
};

TEST_F(Perimeter, WritesTheReportAloneWhereThereIsNoPause)
{
    const child::Result r = child::run(options());
    EXPECT_EQ(r.out, report);
    EXPECT_EQ(r.exit_code, 0);
    // The interpreter itself says that it has no such command.
    EXPECT_THAT(r.err, AllOf(HasSubstr("pause"), HasSubstr("not found")));
}

// The program under test is the build that this test program is for: the
// sanitizers' runtime answers for itself, in the sanitized build alone.
TEST_F(Perimeter, IsTheBuildThatItsTestsAreFor)
{
    child::Options o = options();
    o.env.emplace_back("ASAN_OPTIONS=help=1");
    const child::Result r = child::run(o);
    const bool sanitized = PERIMETER_SANITIZED != 0;
    EXPECT_EQ(::testing::Value(r.err, HasSubstr("Available flags for AddressSanitizer")), sanitized) << r.err;
    EXPECT_EQ(r.out, report);
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(Perimeter, WaitsUntilTheCommandHasEndedAndNoLonger)
{
    install_pause();
    child::Process p(options());
    const child::KeyWait seen = p.await_key(paused, "k\n");
    ASSERT_TRUE(seen.prompted) << "the command never ran";
    EXPECT_TRUE(seen.waited) << "ended while the command was waiting for input";
    EXPECT_TRUE(seen.ended) << "still running after the command ended, with its input open";
    const child::Result r = p.wait();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, paused + report);
    EXPECT_EQ(files::read(log), "run 0\nkey k\n");
}

// Arguments, present or absent, change nothing: the program hands "pause"
// to the interpreter once, with none of its own, and leaves it the input;
// a pipe gets the command's output, then the report.
class Arguments : public Perimeter, public ::testing::WithParamInterface<cases::Arguments> {};

TEST_P(Arguments, ChangeNothing)
{
    // Otherwise this row would not hand the program its arguments at all.
    child::Options echo;
    echo.program = "/bin/sh";
    echo.args = {"-c", R"(for arg in "$@"; do printf '[%s]' "$arg"; done)", "echo"};
    echo.args.insert(echo.args.end(), GetParam().args.begin(), GetParam().args.end());
    ASSERT_EQ(child::run(echo).out, GetParam().echoed()) << "the arguments do not reach a child";

    install_pause();
    const child::Result r = child::run(options(Sink::pipe, GetParam().args), "k\n");
    EXPECT_EQ(r.out, paused + report);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(files::read(log), "run 0\nkey k\n");
}

INSTANTIATE_TEST_SUITE_P(, Arguments, ::testing::ValuesIn(cases::arguments()), cases::by_name);

// A terminal shows the report as soon as it is written; a file or a pipe is
// written in blocks, so it gets the report only after the command's output
// (for a pipe, as every Arguments row asserts).
struct OrderCase : cases::Row<OrderCase> {
    Sink sink;
    std::string out;
};

class Order : public Perimeter, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(Order, OfReportAndCommandOutput)
{
    install_pause();
    const child::Result r = child::run(options(GetParam().sink), "k\n");
    EXPECT_EQ(r.out, GetParam().out);
    EXPECT_EQ(r.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(, Order,
                         ::testing::Values(OrderCase{{"file"}, Sink::file, paused + report},
                                           OrderCase{{"terminal"}, Sink::terminal, report + paused}),
                         cases::by_name);

// However the command ends, the program's own status is 0.
struct CommandCase : cases::Row<CommandCase> {
    std::string end; // the stand-in's last command
};

class CommandEnd : public Perimeter, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandEnd, LeavesTheStatusAtZero)
{
    install_pause(GetParam().end);
    const child::Result r = child::run(options());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, paused + report);
    EXPECT_EQ(files::read(log), "run 0\nkey \n");
}

INSTANTIATE_TEST_SUITE_P(, CommandEnd,
                         ::testing::Values(CommandCase{{"status_1"}, "exit 1"},
                                           CommandCase{{"status_127"}, "exit 127"},
                                           CommandCase{{"status_255"}, "exit 255"},
                                           CommandCase{{"killed"}, "kill -KILL $$"},
                                           CommandCase{{"terminated"}, "kill -TERM $$"},
                                           // the interpreter that runs the command
                                           CommandCase{{"interpreter_killed"}, "kill -KILL $PPID"},
                                           CommandCase{{"interpreter_terminated"},
                                                       "kill -TERM $PPID"}),
                         cases::by_name);

// A report that cannot be written is named on standard error and ends the
// program with status 1, after the command has still run.
class Unwritable : public Perimeter,
                   public ::testing::WithParamInterface<cases::WriteFailure> {};

TEST_P(Unwritable, ReportFailsWithStatusOne)
{
    PERIMETER_REQUIRE(require::met_unless(child::unavailable(GetParam().sink)));
    install_pause();
    const child::Result r = child::run(options(GetParam().sink), "k\n");
    EXPECT_EQ(r.err, expected::write_failure_line(GetParam().reason, expected::line_end));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(files::read(log), "run 0\nkey k\n");
}

// The failure is said after the command has run: where there is no "pause",
// the interpreter's word for that comes first, on the same standard error.
TEST_P(Unwritable, IsSaidAfterTheInterpretersOwnWord)
{
    PERIMETER_REQUIRE(require::met_unless(child::unavailable(GetParam().sink)));
    const child::Result r = child::run(options(GetParam().sink));
    const std::string failure = expected::write_failure_line(GetParam().reason, expected::line_end);
    const std::size_t at = r.err.find(failure);
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(at + failure.size(), r.err.size()) << r.err;
    const std::string before = r.err.substr(0, at);
    EXPECT_THAT(before, AllOf(HasSubstr("pause"), HasSubstr("not found")))
        << "the interpreter has not yet run \"pause\" when the failure is said:\n" << r.err;
    EXPECT_EQ(r.exit_code, 1);
}

INSTANTIATE_TEST_SUITE_P(, Unwritable, ::testing::ValuesIn(cases::on_this_system(cases::write_failures())),
                         cases::by_name);

} // namespace
