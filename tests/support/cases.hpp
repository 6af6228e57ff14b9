// What the tables of cases on both sides share: each row has a `name`,
// which names its test and is what GoogleTest prints for the row.
#pragma once

#include "child.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace cases {

// Names a row's test after the row: INSTANTIATE_TEST_SUITE_P(..., cases::by_name).
struct ByName {
    template <class Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};
inline constexpr ByName by_name{};

// Arguments that change nothing.
struct Arguments {
    const char* name;
    std::vector<std::string> args;
    friend void PrintTo(const Arguments& row, std::ostream* os) { *os << row.name; }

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
struct WriteFailure {
    const char* name;
    child::Sink sink;
    std::string reason;
    friend void PrintTo(const WriteFailure& row, std::ostream* os)
    {
        *os << row.name << ": " << row.reason;
    }
};

// A standard output that the report goes to.
struct Output {
    const char* name;
    child::Sink sink;
    friend void PrintTo(const Output& row, std::ostream* os) { *os << row.name; }
};

} // namespace cases
