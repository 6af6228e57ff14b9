// The Windows side's own machinery, where it decides a verdict: each part
// must be able to say no. (The Linux side's: ../support/machinery_test.cpp.)

#include "cases.hpp"
#include "child.hpp"
#include "console.hpp"
#include "program.hpp"
#include "require.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the stand-in interpreter writes first; it ends at once, with status 3.
const std::string stand_in_says = "stand-in interpreter:";

// A child that ends at once, through a pipe, did not wait for the key.
TEST(Machinery, AwaitKeySeesNoWaitWhereTheChildEndsAtOnce)
{
    child::Options o = program::options();
    o.program = program::stand_in_interpreter();
    child::Process p(o);
    const child::KeyWait seen = p.await_key(stand_in_says, "k");
    EXPECT_TRUE(seen.prompted);
    EXPECT_FALSE(seen.waited) << "a child that ended at once is said to have waited";
    EXPECT_TRUE(seen.ended);
    EXPECT_EQ(p.wait().exit_code, 3);
}

// A child that crashes ends with its exception's code, never with status 0:
// a crash of the program under test cannot read as its success.
TEST(Machinery, CrashedChildEndsWithTheExceptionsCode)
{
    child::Options o = program::options();
    o.program = program::crashing_child();
    const child::Result r = child::run(o);
    EXPECT_EQ(static_cast<DWORD>(r.exit_code), static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
}

// A window station that is not shown is no desktop that a user sees: the
// console tests then say so, and do not run.
TEST(Machinery, SessionWithoutAShownWindowStationIsNotInteractive)
{
    HWINSTA shown = GetProcessWindowStation();
    HWINSTA hidden = CreateWindowStationW(nullptr, 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_NE(hidden, nullptr) << "no window station: error " << GetLastError();
    ASSERT_NE(SetProcessWindowStation(hidden), 0);
    const console::Session there = console::session();
    SetProcessWindowStation(shown);
    CloseWindowStation(hidden);
    EXPECT_NE(there.not_interactive.find("(not shown)"), std::string::npos) << there.said;
}

// The console watch's tests need a display, for consoles and for windows.
template <class Base>
class OnTheDisplay : public Base {
protected:
    void SetUp() override { PERIMETER_REQUIRE({program::display(), PERIMETER_NEEDS_XVFB}); }
};

// Nor in a console, either way that a console program is started; nor
// where the program ends by itself only after the while, without reading
// the key, as the stand-in does on a machine too busy to end it at once.
struct ConsoleCase : cases::Row<ConsoleCase> {
    bool of_its_own; // else in a console already open
    bool late;       // ends-late, past the while, in place of the stand-in
};

class ConsoleWatch : public OnTheDisplay<::testing::TestWithParam<ConsoleCase>> {};

TEST_P(ConsoleWatch, SeesNoWaitWhereTheProgramEndsAtOnce)
{
    const ConsoleCase& row = GetParam();
    const std::string program = row.late ? program::ends_late() : program::stand_in_interpreter();
    const std::string says = row.late ? "ends late:" : stand_in_says;
    const std::vector<std::string> args;
    const std::vector<std::string> late{std::to_string((4 * child::a_while).count())};
    const console::Seen seen =
        row.of_its_own ? console::of_its_own(program, says, "stand-in.bmp", row.late ? late : args)
                       : console::already_open(program, says, "a line", row.late ? late : args);
    ASSERT_EQ(seen.failed, "");
    EXPECT_TRUE(seen.key.prompted);
    EXPECT_FALSE(seen.key.waited) << "a program that ended at once is said to have waited";
    EXPECT_TRUE(seen.key.ended);
    EXPECT_EQ(seen.exit_code, 3U);
}

INSTANTIATE_TEST_SUITE_P(, ConsoleWatch,
                         ::testing::Values(ConsoleCase{{"of_its_own"}, true, false},
                                           ConsoleCase{{"already_open"}, false, false},
                                           ConsoleCase{{"of_its_own_ending_late"}, true, true},
                                           ConsoleCase{{"already_open_ending_late"}, false, true}),
                         cases::by_name);

// A window of the test's own, of the class `name`, that draws nothing: a
// popup without a size, as the console host makes a pseudo console's window
// (WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE), or else a top-level
// window; shown or not, owned by `owner` or by none.
class Window {
public:
    Window(const char* name, bool popup, bool shown, HWND owner = nullptr)
    {
        WNDCLASSEXA type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = name;
        RegisterClassExA(&type); // a class registered before stays as it was
        handle_ = popup ? CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, name, nullptr, WS_POPUP,
                                          0, 0, 0, 0, owner, nullptr, type.hInstance, nullptr)
                        : CreateWindowExA(0, name, name, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, owner,
                                          nullptr, type.hInstance, nullptr);
        if (shown) {
            ShowWindow(handle_, SW_SHOWNOACTIVATE);
        }
    }
    ~Window() { destroy(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    Window(Window&&) = delete;
    Window& operator=(Window&&) = delete;

    // The handle stays as it was, that of no window once destroyed.
    [[nodiscard]] HWND handle() const { return handle_; }
    void destroy()
    {
        if (!destroyed_) {
            DestroyWindow(handle_);
            destroyed_ = true;
        }
    }

private:
    HWND handle_ = nullptr;
    bool destroyed_ = false;
};

const char* const console_window = "perimeter-console-window";
const char* const pseudo_console_window = "PseudoConsoleWindow";
const char* const owned_popup = "perimeter-owned-popup";
const char* const terminal_window = "perimeter-terminal-window";

// The window that the user sees, found from a console's own window through
// the window tree alone: the console host's window, shown or not; a pseudo
// console's window, which the user never sees, with no owner (shown too,
// as the console host shows it where a program asks it to), or its root
// owner, shown or not, also through an owned popup.
struct TreeCase : cases::Row<TreeCase> {
    const char* console_class; // of the console's own window
    bool console_shown;
    std::vector<bool> owners; // its owners, the nearest first, each shown or not: popups, the last a top-level window
    int seen;                 // the window that the user sees: -1 none, 0 the console's, n its n-th owner
    bool visible;
};

class WindowSeen : public OnTheDisplay<::testing::TestWithParam<TreeCase>> {};

TEST_P(WindowSeen, IsTheConsolesOwnOrItsPseudoConsolesRootOwner)
{
    const TreeCase& row = GetParam();
    std::vector<std::unique_ptr<Window>> owners(row.owners.size());
    HWND owner = nullptr;
    for (std::size_t i = owners.size(); i-- > 0;) {
        const bool root = i + 1 == owners.size();
        owners[i] = std::make_unique<Window>(root ? terminal_window : owned_popup, !root, row.owners[i], owner);
        owner = owners[i]->handle();
    }
    const Window console(row.console_class, console::pseudo_console(row.console_class), row.console_shown, owner);
    ASSERT_NE(console.handle(), nullptr) << "no window: error " << GetLastError();

    const console::Look look = console::look_at(console.handle());
    EXPECT_EQ(look.console_class, row.console_class);
    if (row.seen < 0) {
        EXPECT_EQ(look.window, nullptr) << "a window of class " << look.window_class;
        EXPECT_EQ(look.window_class, "");
    } else {
        const std::size_t seen = static_cast<std::size_t>(row.seen);
        EXPECT_EQ(look.window, seen == 0 ? console.handle() : owners[seen - 1]->handle());
        EXPECT_EQ(look.window_class, seen == 0 ? row.console_class
                                     : seen == owners.size() ? terminal_window
                                                             : owned_popup);
    }
    EXPECT_EQ(look.visible, row.visible);
}

INSTANTIATE_TEST_SUITE_P(
    , WindowSeen,
    ::testing::Values(
        TreeCase{{"console_window_shown"}, console_window, true, {}, 0, true},
        TreeCase{{"console_window_hidden"}, console_window, false, {}, 0, false},
        TreeCase{{"pseudo_console_without_owner"}, pseudo_console_window, false, {}, -1, false},
        TreeCase{{"pseudo_console_shown_without_owner"}, pseudo_console_window, true, {}, -1, false},
        TreeCase{{"pseudo_console_owned_by_a_shown_window"}, pseudo_console_window, false, {true}, 1, true},
        TreeCase{{"pseudo_console_owned_by_a_hidden_window"}, pseudo_console_window, false, {false}, 1, false},
        TreeCase{{"pseudo_console_owned_through_a_popup"}, pseudo_console_window, false, {true, true}, 2, true}),
    cases::by_name);

class PseudoConsoleOwner : public OnTheDisplay<::testing::Test> {};

// The terminal names its window as the owner a moment after it takes the
// console, and the console host then sets it as the owner of the pseudo
// console's window (SetWindowLongPtr, GWLP_HWNDPARENT): a look after that
// sees the terminal's window.
TEST_F(PseudoConsoleOwner, SetAfterALookIsSeenAtTheNext)
{
    const Window terminal(terminal_window, false, true);
    const Window console(pseudo_console_window, true, false);
    EXPECT_EQ(console::look_at(console.handle()).window, nullptr);
    SetWindowLongPtrA(console.handle(), GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(terminal.handle()));
    const console::Look look = console::look_at(console.handle());
    EXPECT_EQ(look.window, terminal.handle());
    EXPECT_TRUE(look.visible);
}

// A window is said to have gone only where it went: not where the wait for
// it ran out, nor where there was none.
struct GoingCase : cases::Row<GoingCase> {
    bool made;      // there is a window
    bool destroyed; // it is destroyed before the wait
    bool gone;
};

class WindowGoing : public OnTheDisplay<::testing::TestWithParam<GoingCase>> {};

TEST_P(WindowGoing, IsSaidOnlyWhereTheWindowWent)
{
    const GoingCase& row = GetParam();
    Window window(console_window, false, true);
    ASSERT_NE(window.handle(), nullptr) << "no window: error " << GetLastError();
    if (row.destroyed) {
        window.destroy();
    }
    EXPECT_EQ(console::goes_away(row.made ? window.handle() : nullptr, 10 * child::poll_step), row.gone);
}

INSTANTIATE_TEST_SUITE_P(, WindowGoing,
                         ::testing::Values(GoingCase{{"stays"}, true, false, false},
                                           GoingCase{{"destroyed"}, true, true, true},
                                           GoingCase{{"none"}, false, false, false}),
                         cases::by_name);

} // namespace
