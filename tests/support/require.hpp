// Some tests need what not every machine has (the MinGW-w64 cross compiler,
// Wine, a virtual display, /dev/full). Where it is missing they are skipped,
// with what to install; where every need is required (require::required),
// they fail. This is the one place that decides, for the tests and the
// whole run (the configure only warns of what is missing): a test that
// cannot run here says so through PERIMETER_REQUIRE, never through
// GTEST_SKIP itself.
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

// Whether every need is required, so that no test is skipped: where
// PERIMETER_REQUIRE_ALL is set (./check), or CI is, to anything but "" or
// "false" (GitHub's runners set CI=true in every step; .ci/run sets it).
inline bool required()
{
    const char* const ci = std::getenv("CI");
    return std::getenv("PERIMETER_REQUIRE_ALL") != nullptr
           || (ci != nullptr && *ci != '\0' && std::string(ci) != "false");
}

// The status of a test program whose run skipped a test and failed none
// (main.cpp), CTest's SKIP_RETURN_CODE (tests/add-test.cmake).
inline constexpr int skipped_status = 77;

// What a missing need's failure says of why it fails.
inline const char* const why_required = "and every test is required here (CI or PERIMETER_REQUIRE_ALL is set)";

} // namespace require

// PERIMETER_REQUIRE({found, what}, ...): skips or fails the test where one is missing.
#define PERIMETER_REQUIRE(...)                                                              \
    do {                                                                                    \
        const std::string perimeter_missing = require::missing({__VA_ARGS__});              \
        if (!perimeter_missing.empty()) {                                                   \
            if (require::required()) {                                                      \
                FAIL() << "not found: " << perimeter_missing << ", " << require::why_required; \
            }                                                                               \
            GTEST_SKIP() << "not found: " << perimeter_missing;                             \
        }                                                                                   \
    } while (false)

