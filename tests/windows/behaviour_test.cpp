// What a user of the program sees on Windows, with its standard handles
// redirected: the report, the real command interpreter's "pause" and its
// wait for a key, and the exit status.

#include "files.hpp"
#include "process.hpp"
#include "program.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using process::Output;
using program::report;
using program::without_pause;

TEST(Program, WaitsForAKeyAndNoMore)
{
    process::Child child(program::options());
    const process::KeyWait seen = child.await_key(program::prompt(), "k", 60000);
    ASSERT_TRUE(seen.prompted) << "no prompt \"" << program::prompt() << "\"";
    EXPECT_TRUE(seen.waited) << "ended before a key was pressed";
    EXPECT_TRUE(seen.ended) << "still running after the key, with its input open";
    const process::Result r = child.wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0U);
    EXPECT_EQ(without_pause(r.out), report);
}

TEST(Program, StartsAloneInAFolder)
{
    const files::TempDir dir;
    const std::string exe = dir / "perimeter.exe";
    ASSERT_NE(CopyFileA(program::path().c_str(), exe.c_str(), TRUE), 0);
    process::Options o = program::options();
    o.program = exe;
    o.cwd = dir.path();
    const process::Result r = process::run(o, "k");
    EXPECT_EQ(r.exit_code, 0U);
    EXPECT_EQ(without_pause(r.out), report);
}

// A pipe or a file gets the report and the prompt, in the order that the C
// runtime writes them.
struct OutputCase {
    const char* name;
    Output out;
    friend void PrintTo(const OutputCase& row, std::ostream* os) { *os << row.name; }
};

class Redirected : public ::testing::TestWithParam<OutputCase> {};

TEST_P(Redirected, GetsTheReportAndThePrompt)
{
    const process::Result r = process::run(program::options(GetParam().out), "k");
    EXPECT_EQ(r.exit_code, 0U);
    EXPECT_EQ(without_pause(r.out), report);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(, Redirected,
                         ::testing::Values(OutputCase{"pipe", Output::pipe},
                                           OutputCase{"file", Output::file}),
                         [](const auto& row) { return std::string(row.param.name); });

// Arguments, present or absent, change nothing.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> args;
    friend void PrintTo(const ArgumentsCase& row, std::ostream* os) { *os << row.name; }
};

class Arguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(Arguments, ChangeNeitherReportNorStatus)
{
    const process::Result r = process::run(program::options(Output::pipe, GetParam().args), "k");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0U);
    EXPECT_EQ(without_pause(r.out), report);
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(, Arguments,
                         ::testing::Values(ArgumentsCase{"none", {}},
                                           ArgumentsCase{"a_side", {"5"}},
                                           ArgumentsCase{"help", {"/?"}},
                                           ArgumentsCase{"several", {"-side", "5", "pause"}},
                                           ArgumentsCase{"format_text", {"a b", "%d\n%n"}}),
                         [](const auto& row) { return std::string(row.param.name); });

// A report that cannot be written is named, with the cause of the failed
// write, on standard error, and the status is 1.
struct WriteFailureCase {
    const char* name;
    Output out;
    std::string reason;
    friend void PrintTo(const WriteFailureCase& row, std::ostream* os) { *os << row.name; }
};

class Unwritable : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(Unwritable, ReportFailsWithStatusOne)
{
    const process::Result r = process::run(program::options(GetParam().out), "k");
    EXPECT_EQ(r.err, "perimeter: cannot write the report: " + GetParam().reason + "\r\n");
    EXPECT_EQ(r.exit_code, 1U);
}

INSTANTIATE_TEST_SUITE_P(, Unwritable,
    ::testing::Values(WriteFailureCase{"no_handle", Output::none, "Bad file descriptor"},
                      WriteFailureCase{"read_only_file", Output::read_only, "Bad file descriptor"}),
    [](const auto& row) { return std::string(row.param.name); });

// However the command interpreter fails, the program's own status is 0.
struct InterpreterCase {
    const char* name;
    bool stand_in;     // COMSPEC names the stand-in, which fails; else a file that is not there
    std::string wrote; // what the interpreter wrote
    friend void PrintTo(const InterpreterCase& row, std::ostream* os) { *os << row.name; }
};

class Interpreter : public ::testing::TestWithParam<InterpreterCase> {};

TEST_P(Interpreter, FailingLeavesTheStatusAtZero)
{
    if (GetParam().stand_in) {
        // Otherwise this row would not try a failing interpreter at all.
        process::Options o;
        o.program = program::stand_in_interpreter();
        o.args = {"/c", "pause"};
        ASSERT_NE(process::run(o).exit_code, 0U) << "the stand-in interpreter does not fail";
    }
    const files::TempDir empty; // a PATH on which no interpreter is found
    process::Options o = program::options();
    o.env = {"COMSPEC=" + (GetParam().stand_in ? program::stand_in_interpreter()
                                               : empty / "missing.exe"),
             "PATH=" + empty.path()};
    const process::Result r = process::run(o, "k");
    EXPECT_EQ(r.exit_code, 0U);
    std::string rest = r.out;
    if (const std::size_t at = rest.find(GetParam().wrote); at != std::string::npos) {
        rest.erase(at, GetParam().wrote.size());
    }
    EXPECT_EQ(rest, report) << "all it wrote:\n" << r.out;
    if (!GetParam().wrote.empty()) {
        EXPECT_NE(r.out.find(GetParam().wrote), std::string::npos) << r.out;
    }
}

INSTANTIATE_TEST_SUITE_P(, Interpreter,
    ::testing::Values(InterpreterCase{"fails", true, "stand-in interpreter: /c pause\r\n"},
                      InterpreterCase{"missing", false, ""}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
