// What the Windows side needs Linux for under Wine: the wrapper that runs
// each of its programs (../windows/wine.sh), and a Unix device behind the
// exe's output.

#include "child.hpp"
#include "expected.hpp"
#include "require.hpp"
#include "wine.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// What every test here needs: the exe, and Wine.
class WithWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_EXE, PERIMETER_NEEDS_EXE}, {PERIMETER_WINE, PERIMETER_NEEDS_WINE});
    }
};

class WineWrapper : public WithWine {};

// Every verdict of the Windows side passes through wine.sh run, CTest's
// emulator for the Windows test programs: it must hand on the status and
// both outputs of the program that it runs, here one that fails.
TEST_F(WineWrapper, HandsOnTheStatusAndOutputOfWhatItRuns)
{
    child::Options o;
    o.program = "/bin/sh";
    o.args = {PERIMETER_WINE_SH, "run", PERIMETER_WINE_DIR, PERIMETER_STAND_IN, "/c", "pause"};
    o.env = {"PATH=/usr/bin:/bin"};
    const child::Result r = child::run(o);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "stand-in interpreter: /c pause\r\n");
    EXPECT_EQ(r.err, "stand-in interpreter: failing with status 3\r\n");
}

// The same suite as the behaviour tests' failed writes on both sides.
class Unwritable : public WithWine {};

// A report that cannot be written is named, with the cause of the failed
// write, on standard error, and the status is 1. Windows has no device that
// is always full; Wine passes on Linux's /dev/full.
TEST_F(Unwritable, FullDeviceUnderWineFailsWithStatusOne)
{
    PERIMETER_REQUIRE(require::met_unless(child::unavailable(child::Sink::full_device)));
    const child::Result r = child::run(wine::options(PERIMETER_EXE, child::Sink::full_device), "k");
    EXPECT_EQ(r.err, expected::write_failure_line("No space left on device", expected::windows_line_end));
    EXPECT_EQ(r.exit_code, 1);
}

} // namespace
