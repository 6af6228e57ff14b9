// What the tables of cases share: each row has a `name`, which names its
// test; tables on both sides list command lines and failed writes.
#pragma once

#include "child.hpp"

#include <gtest/gtest.h>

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
};

// Standard output where the report cannot be written, and the cause that the
// program must name.
struct WriteFailure {
    const char* name;
    child::Sink sink;
    std::string reason;
};

} // namespace cases
