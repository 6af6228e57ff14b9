// What the Linux side's tables of cases share: each row has a `name`, which
// names its test and is what GoogleTest prints for the row.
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

struct Arguments {
    const char* name;
    std::vector<std::string> args;
    friend void PrintTo(const Arguments& row, std::ostream* os) { *os << row.name; }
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

} // namespace cases
