// Some tests need what not every machine has (the MinGW-w64 cross compiler,
// Wine, a virtual display, /dev/full). Where it is missing they are skipped,
// with what to install; with PERIMETER_REQUIRE_ALL set, as CI sets it,
// they fail. This is the one place that decides: a test that cannot run
// here says so through PERIMETER_REQUIRE, never through GTEST_SKIP itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace require {

struct Need {
    std::string found; // a path or a name, empty where it is missing
    std::string what;  // what it is, and how to get it
};

// A need that is met where `why_not` is "", and otherwise says why not.
inline Need met_unless(const std::string& why_not)
{
    return {why_not.empty() ? "here" : "", why_not};
}

// The first of `needs` that is missing, or "".
inline std::string missing(std::initializer_list<Need> needs)
{
    for (const Need& need : needs) {
        if (need.found.empty()) {
            return need.what;
        }
    }
    return "";
}

// Whether every need is required: PERIMETER_REQUIRE_ALL makes every missing
// need fail, so that no test is skipped.
inline bool required()
{
    return std::getenv("PERIMETER_REQUIRE_ALL") != nullptr;
}

} // namespace require

// PERIMETER_REQUIRE({found, what}, ...): skips or fails the test where one is missing.
#define PERIMETER_REQUIRE(...)                                                              \
    do {                                                                                    \
        const std::string perimeter_missing = require::missing({__VA_ARGS__});              \
        if (!perimeter_missing.empty()) {                                                   \
            if (require::required()) {                                                      \
                FAIL() << "not found: " << perimeter_missing                                \
                       << ", and PERIMETER_REQUIRE_ALL is set";                         \
            }                                                                               \
            GTEST_SKIP() << "not found: " << perimeter_missing;                             \
        }                                                                                   \
    } while (false)

