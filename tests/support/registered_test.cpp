// How a test program's tests reach CTest, on test programs of their own,
// made as a tree makes its test programs (build::test_program) and run by
// CTest: each part must be able to say no.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// How both sides make a test program and hand its tests to CTest
// (tests/add-test.cmake, with test-support's main), as CTest then runs a
// real GoogleTest program, where a skip may be and where every test is
// required (by PERIMETER_REQUIRE_ALL, or by CI as GitHub's runners set it):
// every test that the program has runs, the second of a suite and a table's
// rows too; a test that skips itself (here by hand, as GTEST_SKIP in a test
// that only real Windows reaches would) is shown as skipped, or fails; one
// that fails with GoogleTest's skip mark in its output (a program's that it
// ran) fails; one that GoogleTest's DISABLED_ prefix would keep back runs as
// any other (one that fails shows it), also where the program runs without
// CTest.
struct RequiredCase : cases::Row<RequiredCase> {
    std::vector<std::string> env; // PERIMETER_REQUIRE_ALL and CI
    bool required;                // every test is required
    const char* skipped;          // what CTest shows of the test that skips itself
    int status;                   // ctest's
    int by_hand;                  // the program's, run by hand
};

class Registered : public ::testing::TestWithParam<RequiredCase> {};

// Whether CTest's output `out` shows each of the seven tests of the
// program below, with its verdict (`skipped`: the one that skips itself).
::testing::AssertionResult shows_every_test(const std::string& out, const std::string& skipped)
{
    const std::vector<std::pair<std::string, std::string>> verdicts{
        {R"(Need\.IsMissing)", skipped},      {R"(Kept\.Back)", "Passed"},
        {R"(Kept\.AfterTheFirst)", "Passed"}, {R"(Fails\.WithTheSkipMark)", "Failed"},
        {R"(Fails\.WhereItRuns)", "Failed"},  {R"(Table/Rows\.Each/0)", "Passed"},
        {R"(Table/Rows\.Each/1)", "Passed"}};
    for (const auto& [test, verdict] : verdicts) {
        std::string pattern = R"(tests\.)";
        pattern += test;
        pattern += R"( \.*\s*\**)";
        pattern += verdict;
        if (!std::regex_search(out, std::regex(pattern))) {
            return ::testing::AssertionFailure() << "no " << pattern << " in\n" << out;
        }
    }
    if (out.find(" out of 7\n") == std::string::npos) {
        return ::testing::AssertionFailure() << "not 7 tests in\n" << out;
    }
    return ::testing::AssertionSuccess();
}

TEST_P(Registered, TestsAreShownSkippedOrFailAndNeverKeptBack)
{
    const files::TempDir dir;
    build::test_program(dir.path(), "#include <gtest/gtest.h>\n"
                        "TEST(Need, IsMissing) { GTEST_SKIP() << \"for want of a tool\"; }\n"
                        "TEST(Kept, DISABLED_Back) { SUCCEED(); }\n"
                        "TEST(Kept, AfterTheFirst) { SUCCEED(); }\n"
                        "TEST(Fails, WithTheSkipMark) { FAIL() << \"[  SKIPPED ] Other.Test\"; }\n"
                        "TEST(Fails, DISABLED_WhereItRuns) { FAIL() << \"it ran\"; }\n"
                        "class Rows : public testing::TestWithParam<int> {};\n"
                        "TEST_P(Rows, Each) { SUCCEED(); }\n"
                        "INSTANTIATE_TEST_SUITE_P(Table, Rows, testing::Values(1, 2));\n",
                        PERIMETER_CXX);
    child::Options ctest;
    ctest.program = PERIMETER_CTEST;
    ctest.args = {"--test-dir", dir / "build"};
    ctest.env = GetParam().env;
    ctest.inherit_env = true;
    const child::Result ran = child::run(ctest);
    EXPECT_TRUE(shows_every_test(ran.out, GetParam().skipped)) << ran.err;
    EXPECT_THAT(ran.out, Not(HasSubstr("Disabled")));
    EXPECT_EQ(ran.exit_code, GetParam().status) << ran.out << ran.err;

    // The program by hand, as the hosted Windows jobs run theirs.
    child::Options direct;
    direct.program = dir / "build/tests";
    direct.args = {"--gtest_filter=-Fails.*"};
    direct.env = ctest.env;
    direct.inherit_env = true;
    const child::Result by_hand = child::run(direct);
    EXPECT_EQ(by_hand.exit_code, GetParam().by_hand) << by_hand.out;
    EXPECT_EQ(::testing::Value(by_hand.out, HasSubstr("[       OK ] Kept.DISABLED_Back")), GetParam().required)
        << by_hand.out;
}

INSTANTIATE_TEST_SUITE_P(, Registered,
    ::testing::Values(
        RequiredCase{{"where_a_skip_may_be"}, {"PERIMETER_REQUIRE_ALL=", "CI="}, false, "Skipped", 8, 77},
        RequiredCase{{"where_ci_is_false"}, {"PERIMETER_REQUIRE_ALL=", "CI=false"}, false, "Skipped", 8, 77},
        RequiredCase{{"where_every_test_is_required"}, {"PERIMETER_REQUIRE_ALL=1", "CI="}, true, "Failed", 8, 1},
        RequiredCase{{"in_ci"}, {"PERIMETER_REQUIRE_ALL=", "CI=true"}, true, "Failed", 8, 1}),
    cases::by_name);

// What a test run makes of a program's listing: a program that lists no
// tests stops the run, saying so; a configure that changes the tests'
// properties after a run (the program not built again) has them listed
// again.
struct ListingCase : cases::Row<ListingCase> {
    const char* tests;    // the program's source
    const char* changed;  // the properties that a configure after a first run sets, or ""
    const char* shows;    // what the (last) run shows, a regex
};

class RegisteredListing : public ::testing::TestWithParam<ListingCase> {};

TEST_P(RegisteredListing, IsWhatTheRunReads)
{
    const files::TempDir dir;
    build::test_program(dir.path(), GetParam().tests, PERIMETER_CXX);
    child::Options ctest;
    ctest.program = PERIMETER_CTEST;
    ctest.args = {"--test-dir", dir / "build"};
    ctest.inherit_env = true;
    if (*GetParam().changed != '\0') {
        const child::Result first = child::run(ctest);
        ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
        build::cmake({dir / "build", std::string("-Dproperties=") + GetParam().changed});
    }
    const child::Result ran = child::run(ctest);
    EXPECT_TRUE(std::regex_search(ran.out + ran.err, std::regex(GetParam().shows))) << ran.out << ran.err;
    EXPECT_NE(ran.exit_code, 0) << ran.out << ran.err;
}

INSTANTIATE_TEST_SUITE_P(, RegisteredListing,
    ::testing::Values(
        ListingCase{{"of_no_tests"}, "#include <gtest/gtest.h>\n", "", "tests lists no tests"},
        ListingCase{{"after_a_configure_that_changed_a_property"},
                    "#include <gtest/gtest.h>\nTEST(Passes, Once) { SUCCEED(); }\n", "WILL_FAIL;TRUE",
                    R"(tests\.Passes\.Once \.*\s*\**Failed)"}),
    cases::by_name);

} // namespace
