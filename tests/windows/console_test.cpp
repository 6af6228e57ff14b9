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
    void SetUp() override
    {
        PERIMETER_REQUIRE({program::display(), PERIMETER_NEEDS_XVFB},
                          require::met_unless(console::session().not_interactive));
    }
};

// Says which prompt never showed, and what the console showed instead.
std::string no_prompt(const console::Seen& seen, const std::string& prompt)
{
    std::string text = "no prompt \"" + prompt + "\" within "
                       + std::to_string(child::prompt_within.count() / 1000)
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

// Says where the tests run and which window the user sees, by its class.
void say_where(const console::Seen& seen, bool handed)
{
    std::cout << "Where the tests run: " << console::session().said << "\n"
              << "The user sees: "
              << (handed ? "a terminal's window, " + seen.window_class
                               + ", the root owner of the console's pseudo console window"
                         : "the console host's own window, " + seen.console_class)
              << '\n';
}

// Says which window the user sees is not shown, or that there is none.
std::string not_shown(const console::Seen& seen)
{
    return "the window that the user sees is not shown ("
           + (seen.window_class.empty() ? "there is none: the " + seen.console_class + " has no owner"
                                        : seen.window_class)
           + ")";
}

// After the end the console goes away, and with it the console host's
// window; a terminal's window closes with it where it held only that tab.
void expect_gone(const console::Seen& seen, bool handed)
{
    EXPECT_TRUE(seen.console_gone) << "the console stayed after the program's end";
    if (!handed) {
        EXPECT_TRUE(seen.window_gone) << "the console window stayed open after the program's end";
    } else {
        std::cout << (seen.window_gone ? "The terminal's window closed with the console's tab.\n"
                                       : "The terminal's window stayed, with other tabs.\n");
    }
}

// The picture is what a user would see; a person can open it.
void expect_picture(const console::Seen& seen, const std::string& picture)
{
    ASSERT_TRUE(seen.picture) << "no picture was taken";
    const std::string bmp = files::read(picture);
    const std::size_t info = sizeof(BITMAPFILEHEADER);
    ASSERT_GE(bmp.size(), info + sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(bmp.compare(0, 2, "BM"), 0);
    EXPECT_GT(files::at<std::int32_t>(bmp, info + offsetof(BITMAPINFOHEADER, biWidth)), 0) << "no width";
    EXPECT_GT(files::at<std::int32_t>(bmp, info + offsetof(BITMAPINFOHEADER, biHeight)), 0) << "no height";
    std::cout << "The window, as a user sees it: " << program::for_a_person(picture) << '\n';
    if (!seen.covered_by.empty()) {
        std::cout << "Another window covered it on the screen, so the picture shows that one: "
                  << seen.covered_by << '\n';
    }
}

// Started from Explorer: a window that shows the report and the prompt,
// and stays open until a key is pressed, then goes away. The console host
// shows a console window of its own; or it hands the console to the
// default terminal application (Windows Terminal, on Windows 11), and the
// user sees the report in that terminal's window, whose tab for it closes
// when the console ends.
TEST_F(Console, OfItsOwnShowsTheReportAndStaysOpenUntilAKey)
{
    const std::string picture = std::filesystem::absolute("console-window.bmp").string();
    static_cast<void>(std::remove(picture.c_str()));
    const std::string prompt = program::prompt();
    const console::Seen seen = console::of_its_own(program::path(), prompt, picture);
    ASSERT_EQ(seen.failed, "");
    const bool handed = console::pseudo_console(seen.console_class);
    say_where(seen, handed);

    EXPECT_TRUE(seen.key.prompted) << no_prompt(seen, prompt);
    EXPECT_TRUE(seen.visible) << not_shown(seen);
    EXPECT_TRUE(seen.key.waited) << "the window closed without a key";
    EXPECT_EQ(seen.rows, rows({}, prompt));
    EXPECT_TRUE(seen.key.ended) << "still running after a key";
    EXPECT_EQ(seen.exit_code, 0U);
    expect_gone(seen, handed);
    expect_picture(seen, picture);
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
