// The tests' own machinery, where it decides a verdict: each part must be
// able to say no.

#include "build.hpp"
#include "cases.hpp"
#include "child.hpp"
#include "require.hpp"
#include "text.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

namespace {

// Two users' builds that differ are a failure, named after what was made.
void two_folders_that_differ()
{
    build::same_from_two_folders(
        "builds", [](const std::string& folder) { return "made in " + folder; }, "thing");
}

TEST(Machinery, SameFromTwoFoldersFailsWhereTheyDiffer)
{
    EXPECT_NONFATAL_FAILURE(two_folders_that_differ(), "the two things differ");
    EXPECT_EQ(build::same_from_two_folders(
                  "builds", [](const std::string&) { return std::string("the same"); }, "thing"),
              "the same");
}

// Sets an environment variable for one test, and puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name); old != nullptr) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ScopedVariable(ScopedVariable&&) = delete;
    ScopedVariable& operator=(ScopedVariable&&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

void needs_what_is_missing()
{
    PERIMETER_REQUIRE({"", "a tool that is not here"});
}

void needs_what_cannot_be_had()
{
    PERIMETER_REQUIRE(require::met_unless("a device that this machine lacks"));
}

// Where CI requires every test, a missing need fails the test rather than
// skipping it, whichever way the need is put.
TEST(Machinery, MissingNeedFailsWhereRequired)
{
    const ScopedVariable required("PERIMETER_REQUIRE_WINDOWS", "1");
    EXPECT_FATAL_FAILURE(needs_what_is_missing(), "not found: a tool that is not here");
    EXPECT_FATAL_FAILURE(needs_what_cannot_be_had(), "not found: a device that this machine lacks");
}

// Every place where a part stands counts, not only the first.
TEST(Machinery, CountFindsEveryPlace)
{
    EXPECT_EQ(text::count("16\r\n16\r\n16", "16"), 3U);
    EXPECT_EQ(text::count("aaaa", "aa"), 2U) << "places that overlap count once";
    EXPECT_EQ(text::count("16\n", "\r\n"), 0U);
}

// How a child takes a key, as await_key tells it, for children that wait
// for the key and that do not.
struct KeyWaitCase {
    const char* name;
    std::string script; // for /bin/sh -c
    child::KeyWait seen;
    friend void PrintTo(const KeyWaitCase& row, std::ostream* os) { *os << row.name; }
};

class AwaitKey : public ::testing::TestWithParam<KeyWaitCase> {};

TEST_P(AwaitKey, SaysWhatTheChildDid)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {"-c", GetParam().script};
    child::Process p(o);
    const child::KeyWait seen = p.await_key("ready", "k\n");
    EXPECT_EQ(seen.prompted, GetParam().seen.prompted);
    EXPECT_EQ(seen.waited, GetParam().seen.waited);
    EXPECT_EQ(seen.ended, GetParam().seen.ended);
}

INSTANTIATE_TEST_SUITE_P(, AwaitKey,
    ::testing::Values(KeyWaitCase{"waits_for_the_key", "printf ready; read key", {true, true, true}},
                      KeyWaitCase{"ends_at_once", "printf ready", {true, false, true}},
                      KeyWaitCase{"never_prompts", "printf other", {false, false, false}}),
    cases::by_name);

} // namespace
