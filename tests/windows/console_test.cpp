// What a Windows user sees: the program in a real console window (under
// Wine, on the virtual display), started as Explorer or a prompt would start
// it, with a key pressed in that console.

#include "child.hpp"
#include "console.hpp"
#include "expected.hpp"
#include "files.hpp"
#include "program.hpp"
#include "require.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

class Console : public ::testing::Test {
protected:
    void SetUp() override { PERIMETER_REQUIRE({program::display(), PERIMETER_NEEDS_XVFB}); }
};

// Says which prompt never showed, and what the console showed instead.
std::string no_prompt(const console::Seen& seen, const std::string& prompt)
{
    std::string text = "no prompt \"" + prompt + "\" within "
                       + std::to_string(child::prompt_limit.count() / 1000)
                       + " s; the console showed:\n";
    for (const std::string& row : seen.rows) {
        text += "  |" + row + "\n";
    }
    return text;
}

// The rows that a console shows: `before`, then the report's lines, then
// the prompt.
std::vector<std::string> rows(std::vector<std::string> before, const std::string& prompt)
{
    before.insert(before.end(), expected::report_lines.begin(), expected::report_lines.end());
    before.push_back(prompt);
    return before;
}

// Started from Explorer: a console window of its own, which shows the report
// and the prompt, and stays open until a key is pressed.
TEST_F(Console, OfItsOwnShowsTheReportAndStaysOpenUntilAKey)
{
    const std::string picture = std::filesystem::absolute("console-window.bmp").string();
    static_cast<void>(std::remove(picture.c_str()));
    const std::string prompt = program::prompt();
    const console::Seen seen = console::of_its_own(program::path(), prompt, picture);
    ASSERT_EQ(seen.failed, "");

    EXPECT_TRUE(seen.key.prompted) << no_prompt(seen, prompt);
    EXPECT_TRUE(seen.visible) << "the console has no visible window";
    EXPECT_TRUE(seen.key.waited) << "the window closed without a key";
    EXPECT_EQ(seen.rows, rows({}, prompt));
    EXPECT_TRUE(seen.key.ended) << "still running after a key";
    EXPECT_EQ(seen.exit_code, 0U);

    // The picture is what a user would see; a person can open it.
    ASSERT_TRUE(seen.picture) << "no picture was taken";
    const std::string bmp = files::read(picture);
    const std::size_t info = sizeof(BITMAPFILEHEADER);
    ASSERT_GE(bmp.size(), info + sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(bmp.compare(0, 2, "BM"), 0);
    EXPECT_GT(files::at<std::int32_t>(bmp, info + offsetof(BITMAPINFOHEADER, biWidth)), 0) << "no width";
    EXPECT_GT(files::at<std::int32_t>(bmp, info + offsetof(BITMAPINFOHEADER, biHeight)), 0) << "no height";
    std::cout << "The console window, as a user sees it: " << program::for_a_person(picture)
              << '\n';
}

// Typed at a prompt: the program writes into the console that is already
// open, the report before the prompt, and ends after one key.
TEST_F(Console, AlreadyOpenGetsTheReportBeforeThePrompt)
{
    const std::string prompt = program::prompt();
    const std::string line = "a line already in the console";
    const console::Seen seen = console::already_open(program::path(), prompt, line);
    ASSERT_EQ(seen.failed, "");

    EXPECT_TRUE(seen.key.prompted) << no_prompt(seen, prompt);
    EXPECT_TRUE(seen.key.waited) << "ended without a key";
    EXPECT_EQ(seen.rows, rows({line}, prompt));
    EXPECT_TRUE(seen.key.ended) << "still running after a key";
    EXPECT_EQ(seen.exit_code, 0U);
}

} // namespace
