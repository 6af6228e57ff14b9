// The tables of cases on both sides: what every row is, the row types that
// both sides take, and the rows that both sides take.
#pragma once

#include "child.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace cases {

// What every row of a table is: a name, which names the row's test (see
// by_name) and is what GoogleTest prints for the row. A row type derives
// from Row of itself, `struct Case : cases::Row<Case> { ... };`, and its
// rows read `Case{{"name"}, ...}`.
template <class Self>
struct Row {
    const char* name;
    friend void PrintTo(const Self& row, std::ostream* os) { *os << row.name; }
};

// Names a row's test after the row: INSTANTIATE_TEST_SUITE_P(..., cases::by_name).
struct ByName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};
inline constexpr ByName by_name{};

// The rows of a table whose standard output this system has, as both sides
// take one table: a row that this system cannot have is left out by the
// reason that child::not_on_this_system gives, and by no other.
// ::testing::ValuesIn(cases::on_this_system(cases::write_failures())).
template <class Case>
std::vector<Case> on_this_system(std::vector<Case> rows)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const Case& row) { return !child::not_on_this_system(row.sink).empty(); }),
               rows.end());
    return rows;
}

// Arguments that change nothing.
struct Arguments : cases::Row<Arguments> {
    std::vector<std::string> args;

    // What a child that echoes its arguments, each in brackets, writes for
    // these: a row checks first that they reach a child as they are.
    [[nodiscard]] std::string echoed() const
    {
        std::string out;
        for (const std::string& arg : args) {
            out += "[" + arg + "]";
        }
        return out;
    }
};

// Standard output where the report cannot be written, and the cause that the
// program must name.
struct WriteFailure : cases::Row<WriteFailure> {
    child::Sink sink;
    std::string reason;
};

// Arguments that a user might give on either system: none, an empty one, a
// side, a request for help as Linux and as Windows programs take it,
// several, text that a careless printf would read as a format, and quotes
// and backslashes (a Windows command line must escape each quote, and the
// backslashes before one, and a folder's trailing backslash).
inline std::vector<Arguments> arguments()
{
    return {Arguments{{"none"}, {}},
            Arguments{{"empty"}, {""}},
            Arguments{{"a_side"}, {"5"}},
            Arguments{{"dash_help"}, {"--help"}},
            Arguments{{"slash_help"}, {"/?"}},
            Arguments{{"several"}, {"-side", "5", "pause"}},
            Arguments{{"format_text"}, {"a b", "%d\n%n"}},
            Arguments{{"quotes_and_backslashes"}, {R"(say "hi")", R"(C:\my dir\)", R"(a\"b\\)"}}};
}

// The failed writes: no standard output at all, and a file open for reading
// only, on both systems; /dev/full, and a terminal whose other side is gone,
// on Linux (see on_this_system).
inline std::vector<WriteFailure> write_failures()
{
    return {WriteFailure{{"closed"}, child::Sink::closed, "Bad file descriptor"},
            WriteFailure{{"read_only_file"}, child::Sink::read_only_file, "Bad file descriptor"},
            WriteFailure{{"full_device"}, child::Sink::full_device, "No space left on device"},
            WriteFailure{{"hung_up_terminal"}, child::Sink::hung_up_terminal, "Input/output error"}};
}

} // namespace cases
