// What a Windows user sees: the program in a real console window on the
// virtual display, watched from inside Wine by the driver, which starts it
// as Explorer or a prompt would and presses the key.

#include "child.hpp"
#include "files.hpp"
#include "require.hpp"
#include "wine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

using wine::prompt;

class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        PERIMETER_REQUIRE({PERIMETER_WINDOWS_DRIVER, wine::needs_mingw},
                          {PERIMETER_WINE, wine::needs_wine},
                          {wine::display(), wine::needs_display});
    }
};

// Started from Explorer: a console window of its own, which shows the report
// and the prompt, and stays open until a key is pressed.
TEST_F(Console, OfItsOwnShowsTheReportAndStaysOpenUntilAKey)
{
    const std::string picture = PERIMETER_PICTURE;
    static_cast<void>(std::remove(picture.c_str()));
    const wine::Report seen = wine::drive(
        {"own", wine::windows_path(PERIMETER_EXE), prompt, wine::windows_path(picture)});
    ASSERT_EQ(seen.exit_code, 0) << seen.text;

    EXPECT_EQ(seen.fact("prompt"), "shown");
    EXPECT_EQ(seen.fact("window"), "visible");
    EXPECT_EQ(seen.fact("running"), "yes") << "the window closed without a key";
    EXPECT_EQ(seen.all("row"), (std::vector<std::string>{"16", "", prompt}));
    EXPECT_EQ(seen.fact("exit"), "0");

    // The picture is what a user would see; a person can open it.
    ASSERT_EQ(seen.fact("picture"), wine::windows_path(picture)) << "no picture was taken";
    const std::string bmp = files::read(picture);
    ASSERT_GE(bmp.size(), 54U);
    EXPECT_EQ(bmp.compare(0, 2, "BM"), 0);
    EXPECT_GT(files::at<std::int32_t>(bmp, 18), 0) << "no width";
    EXPECT_GT(files::at<std::int32_t>(bmp, 22), 0) << "no height";
    std::cout << "The console window, as a user sees it: " << picture << '\n';
}

// Typed at a prompt: the program writes into the console that is already
// open, the report before the prompt, and ends after one key.
TEST_F(Console, AlreadyOpenGetsTheReportBeforeThePrompt)
{
    const wine::Report seen = wine::drive({"shared", wine::windows_path(PERIMETER_EXE), prompt});
    ASSERT_EQ(seen.exit_code, 0) << seen.text;

    EXPECT_EQ(seen.fact("prompt"), "shown");
    EXPECT_EQ(seen.fact("running"), "yes") << "ended without a key";
    EXPECT_EQ(seen.all("row"), (std::vector<std::string>{"windows-driver: starting the program",
                                                         "16", "", prompt}));
    EXPECT_EQ(seen.fact("exit"), "0");
}

} // namespace
