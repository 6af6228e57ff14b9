// What a Windows user sees: the program in a real console window (under
// Wine, on the virtual display), started as Explorer or a prompt would start
// it, with a key pressed in that console.

#include "cases.hpp"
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
#include <cwchar>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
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

// Says where the tests run and which window the user sees.
void say_where(const console::Seen& seen, const std::string& setting, bool handed)
{
    std::cout << "Where the tests run: " << console::session().said << "\n"
              << "The default terminal application: " << setting << "\n"
              << "The user sees: "
              << (handed ? "a terminal's window, " + seen.window_class
                               + ", which took the console from its host"
                         : "the console host's own window, " + seen.console_class)
              << '\n';
}

// The host that took the console is one that the setting allows: the
// console host keeps it where the setting names the console host, and only
// Windows Terminal takes it where the setting names it or leaves it to
// Windows.
void expect_host_of(const console::Seen& seen, const std::string& setting, bool handed)
{
    if (setting == "Windows Console Host") {
        EXPECT_FALSE(handed) << "the console went to a terminal, where the setting names the console host";
    }
    if (handed && (setting == "Windows Terminal" || setting == "Let Windows decide")) {
        EXPECT_EQ(seen.window_class, "CASCADIA_HOSTING_WINDOW_CLASS")
            << "the console went to a terminal other than Windows Terminal";
    }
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
    const std::string setting = console::default_terminal();
    const console::Seen seen = console::of_its_own(program::path(), prompt, picture);
    ASSERT_EQ(seen.failed, "");
    const bool handed = console::pseudo_console(seen.console_class);
    say_where(seen, setting, handed);

    EXPECT_TRUE(seen.key.prompted) << no_prompt(seen, prompt);
    expect_host_of(seen, setting, handed);
    EXPECT_TRUE(seen.visible) << "the window that the user sees is not shown";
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

// The user's setting, as the console host reads it: each row writes the two
// values (nullptr: not there) where this process finds HKCU\Console\%%Startup,
// in a key of its own in the registry (under Wine, the test prefix's) that
// stands in for the user's, so that the user's own setting stays untouched.
// ERROR_SUCCESS and REG_OPTION_VOLATILE, without their suffix.
constexpr LSTATUS succeeded = 0;
constexpr DWORD volatile_key = 1;

struct Setting : cases::Row<Setting> {
    const wchar_t* host;     // DelegationConsole
    const wchar_t* terminal; // DelegationTerminal
    const char* read;
};

class DefaultTerminal : public ::testing::TestWithParam<Setting> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, volatile_key,
                                  KEY_CREATE_SUB_KEY | KEY_QUERY_VALUE, nullptr, &user_, nullptr),
                  succeeded);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, user_), succeeded);
        overridden_ = true;
    }
    void TearDown() override
    {
        if (overridden_) {
            RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        }
        if (user_ != nullptr) {
            RegCloseKey(user_);
            RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
        }
    }
    // Writes the row's values, each a string with its terminating null.
    static void write(const Setting& row)
    {
        if (row.host == nullptr && row.terminal == nullptr) {
            return;
        }
        HKEY startup = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Console\\%%Startup", 0, nullptr,
                                  volatile_key, KEY_SET_VALUE, nullptr, &startup, nullptr),
                  succeeded);
        for (const auto& [name, value] : {std::pair{L"DelegationConsole", row.host},
                                          std::pair{L"DelegationTerminal", row.terminal}}) {
            if (value != nullptr) {
                const DWORD bytes = static_cast<DWORD>(std::wcslen(value) + 1) * DWORD{sizeof(wchar_t)};
                EXPECT_EQ(RegSetValueExW(startup, name, 0, REG_SZ,
                                         reinterpret_cast<const BYTE*>(value), bytes),
                          succeeded);
            }
        }
        RegCloseKey(startup);
    }

private:
    const std::wstring name_ = L"Software\\perimeter-tests\\" + std::to_wstring(GetCurrentProcessId());
    HKEY user_ = nullptr;
    bool overridden_ = false;
};

TEST_P(DefaultTerminal, IsReadAsTheConsoleHostReadsIt)
{
    write(GetParam());
    EXPECT_EQ(console::default_terminal(), GetParam().read);
}

const wchar_t* const none = L"{00000000-0000-0000-0000-000000000000}";
const wchar_t* const console_host = L"{B23D10C0-E52E-411E-9D5B-C09FDF709C7D}";
const wchar_t* const terminal_host = L"{2EACA947-7F5F-4CFA-BA87-8F7FBEEFBE69}";
const wchar_t* const terminal = L"{E12CFF52-A866-4C77-9A90-F570A7AA2C6B}";

INSTANTIATE_TEST_SUITE_P(
    , DefaultTerminal,
    ::testing::Values(
        Setting{{"not_set"}, nullptr, nullptr, "Let Windows decide"},
        Setting{{"let_windows_decide"}, none, none, "Let Windows decide"},
        Setting{{"console_host"}, console_host, console_host, "Windows Console Host"},
        Setting{{"windows_terminal"}, terminal_host, terminal, "Windows Terminal"},
        // Lower case, as a person may type it.
        Setting{{"windows_terminal_preview"}, L"{06ec847c-c0a5-46b8-92cb-7c92f6e35cd5}",
                L"{86633f1f-6454-40ec-89ce-da4eba977ee2}", "Windows Terminal Preview"},
        Setting{{"only_one_value"}, terminal_host, nullptr, "Let Windows decide"},
        Setting{{"one_value_none"}, none, terminal, "Let Windows decide"},
        Setting{{"one_value_the_console_host"}, terminal_host, console_host, "Windows Console Host"},
        Setting{{"not_a_clsid"}, L"Windows Terminal", terminal, "Let Windows decide"},
        Setting{{"another_terminal"}, L"{11111111-2222-3333-4444-555555555555}", terminal,
                "another terminal: console {11111111-2222-3333-4444-555555555555}, terminal "
                "{E12CFF52-A866-4C77-9A90-F570A7AA2C6B}"}),
    cases::by_name);

} // namespace
