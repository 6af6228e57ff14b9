// The tests' own machinery, where it decides a verdict: each part must be
// able to say no.

#include "build.hpp"
#include "require.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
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

} // namespace
