// What the tables of cases share: each row has a `name`, which names its
// test, and several tables list command lines.
#pragma once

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

} // namespace cases
