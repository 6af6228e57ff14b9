// The wait for a key as the Windows side watches it, where each part must be
// able to say no: a program that ends at once is not said to have waited,
// through a pipe (the child driver) nor in a console (the console watch,
// console.hpp); and the console watch's own parts on the display: the window
// that the user sees, and a window that goes away. (The rest of the Windows
// side's own machinery: machinery_test.cpp.)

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
const char* const stand_in_says = "stand-in interpreter:";
// What ends-late writes; it ends by itself later, with status 3.
const char* const ends_late_says = "ends late:";

// A child that ends at once, through a pipe, did not wait for the key.
TEST(Machinery, AwaitKeySeesNoWaitWhereTheChildEndsAtOnce)
{
    child::Options o = program::options();
    o.program = program::helper("stand-in-interpreter");
    child::Process p(o);
    const child::KeyWait seen = p.await_key(stand_in_says, "k");
    EXPECT_TRUE(seen.prompted);
    EXPECT_FALSE(seen.waited) << "a child that ended at once is said to have waited";
    EXPECT_TRUE(seen.ended);
    EXPECT_EQ(p.wait().exit_code, 3);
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
    const char* helper;
    const char* says;
    std::vector<std::string> args;
};

class ConsoleWatch : public OnTheDisplay<::testing::TestWithParam<ConsoleCase>> {};

TEST_P(ConsoleWatch, SeesNoWaitWhereTheProgramEndsAtOnce)
{
    const ConsoleCase& row = GetParam();
    const console::Seen seen =
        row.of_its_own
            ? console::of_its_own(program::helper(row.helper), row.says, "stand-in.bmp", row.args)
            : console::already_open(program::helper(row.helper), row.says, "a line", row.args);
    ASSERT_EQ(seen.failed, "");
    EXPECT_TRUE(seen.key.prompted);
    EXPECT_FALSE(seen.key.waited) << "a program that ended at once is said to have waited";
    EXPECT_TRUE(seen.key.ended);
    EXPECT_EQ(seen.exit_code, 3U);
}

// ends-late ends well after the while that the watch waits once the
// prompt shows, so that the watch presses its key before that end.
const std::vector<std::string> late{std::to_string((4 * child::a_while).count())};

INSTANTIATE_TEST_SUITE_P(
    , ConsoleWatch,
    ::testing::Values(
        ConsoleCase{{"of_its_own"}, true, "stand-in-interpreter", stand_in_says, {}},
        ConsoleCase{{"already_open"}, false, "stand-in-interpreter", stand_in_says, {}},
        ConsoleCase{{"of_its_own_ending_late"}, true, "ends-late", ends_late_says, late},
        ConsoleCase{{"already_open_ending_late"}, false, "ends-late", ends_late_says, late}),
    cases::by_name);

// A window of the test's own, of the class `name`, that draws nothing: a
// popup without a size, as the console host makes a pseudo console's window
// (WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE), or else a top-level
// window; shown or not, owned by `owner` or by none.
class Window {
public:
    Window(const char* name, bool popup, bool shown, HWND owner = nullptr) : name_(name)
    {
        WNDCLASSEXA type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = name;
        RegisterClassExA(&type); // a class registered before stays as it was
        handle_ = popup ? CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, name, nullptr,
                                          WS_POPUP, 0, 0, 0, 0, owner, nullptr, type.hInstance,
                                          nullptr)
                        : CreateWindowExA(0, name, name, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                          owner, nullptr, type.hInstance, nullptr);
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
    [[nodiscard]] const char* name() const { return name_; }
    void destroy()
    {
        if (!destroyed_) {
            DestroyWindow(handle_);
            destroyed_ = true;
        }
    }

private:
    const char* name_;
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
    // Its owners, the nearest first, each shown or not: popups, and the last
    // a top-level window.
    std::vector<bool> owners;
    int seen; // the window that the user sees: -1 none, 0 the console's, n its n-th owner
    bool visible;
};

// The row's windows, from its root owner, made first, to the console's own.
class Tree {
public:
    explicit Tree(const TreeCase& row)
    {
        HWND owner = nullptr;
        for (std::size_t i = row.owners.size(); i-- > 0;) {
            const bool root = i + 1 == row.owners.size();
            add(root ? terminal_window : owned_popup, !root, row.owners[i], owner);
            owner = made_.back()->handle();
        }
        add(row.console_class, console::pseudo_console(row.console_class), row.console_shown,
            owner);
    }
    [[nodiscard]] HWND console() const { return window(0); }
    // The n-th window from the console's own (0), or none where n is -1.
    [[nodiscard]] HWND window(int n) const { return n < 0 ? nullptr : at(n).handle(); }
    [[nodiscard]] std::string name(int n) const { return n < 0 ? "" : at(n).name(); }

private:
    void add(const char* name, bool popup, bool shown, HWND owner)
    {
        made_.push_back(std::make_unique<Window>(name, popup, shown, owner));
    }
    [[nodiscard]] const Window& at(int n) const
    {
        return *made_.at(made_.size() - 1 - static_cast<std::size_t>(n));
    }

    std::vector<std::unique_ptr<Window>> made_;
};

class WindowSeen : public OnTheDisplay<::testing::TestWithParam<TreeCase>> {};

TEST_P(WindowSeen, IsTheConsolesOwnOrItsPseudoConsolesRootOwner)
{
    const TreeCase& row = GetParam();
    const Tree tree(row);
    ASSERT_NE(tree.console(), nullptr) << "no window: error " << GetLastError();
    const console::Look look = console::look_at(tree.console());
    EXPECT_EQ(look.console_class, row.console_class);
    EXPECT_EQ(look.window, tree.window(row.seen)) << "a window of class " << look.window_class;
    EXPECT_EQ(look.window_class, tree.name(row.seen));
    EXPECT_EQ(look.visible, row.visible);
}

const char* const pseudo = pseudo_console_window;

INSTANTIATE_TEST_SUITE_P(
    , WindowSeen,
    ::testing::Values(
        TreeCase{{"console_window_shown"}, console_window, true, {}, 0, true},
        TreeCase{{"console_window_hidden"}, console_window, false, {}, 0, false},
        TreeCase{{"pseudo_console_without_owner"}, pseudo, false, {}, -1, false},
        TreeCase{{"pseudo_console_shown_without_owner"}, pseudo, true, {}, -1, false},
        TreeCase{{"pseudo_console_owned_by_a_shown_window"}, pseudo, false, {true}, 1, true},
        TreeCase{{"pseudo_console_owned_by_a_hidden_window"}, pseudo, false, {false}, 1, false},
        TreeCase{{"pseudo_console_owned_through_a_popup"}, pseudo, false, {true, true}, 2, true}),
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
    SetWindowLongPtrA(console.handle(), GWLP_HWNDPARENT,
                      reinterpret_cast<LONG_PTR>(terminal.handle()));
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
    HWND waited_for = row.made ? window.handle() : nullptr;
    EXPECT_EQ(console::goes_away(waited_for, 10 * child::poll_step), row.gone);
}

INSTANTIATE_TEST_SUITE_P(, WindowGoing,
                         ::testing::Values(GoingCase{{"stays"}, true, false, false},
                                           GoingCase{{"destroyed"}, true, true, true},
                                           GoingCase{{"none"}, false, false, false}),
                         cases::by_name);

} // namespace
