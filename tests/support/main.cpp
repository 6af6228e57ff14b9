// The main of every test program, on both sides: GoogleTest's, and where
// every need is required (require::required: ./check, CI, the hosted jobs)
// nothing may be left out: a test that skipped itself, by PERIMETER_REQUIRE
// or by a GTEST_SKIP written by hand, fails, and a test that GoogleTest's
// DISABLED_ prefix would keep back runs, also where the program is run by
// hand. A run that skipped a test and failed none ends with
// require::skipped_status, which is how CTest tells a skip
// (tests/add-test.cmake). Before anything, the program takes hold of all it
// will start (child::platform::contain).

#include "child_platform.hpp"
#include "require.hpp"

#include <gtest/gtest.h>

namespace {

class SkipFailsWhereRequired : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (test.result()->Skipped()) {
            ADD_FAILURE() << test.test_suite_name() << "." << test.name() << " skipped itself, "
                          << require::why_required << ": no test may be left out";
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    child::platform::contain();
    ::testing::InitGoogleTest(&argc, argv);
    if (require::required()) {
        GTEST_FLAG_SET(also_run_disabled_tests, true);
        ::testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsWhereRequired);
    }
    const int status = RUN_ALL_TESTS();
    if (status == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0) {
        return require::skipped_status;
    }
    return status;
}
