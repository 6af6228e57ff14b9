#include "console.hpp"

#include "child.hpp"
#include "child_windows.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace console {
namespace {

DWORD ms(child::milliseconds duration)
{
    return static_cast<DWORD>(duration.count());
}

const DWORD poll_ms = ms(child::poll_step);
const DWORD prompt_within_ms = ms(child::prompt_within);

std::string failure(const char* what)
{
    return std::string(what) + " failed with error " + std::to_string(GetLastError());
}

std::string class_of(HWND window)
{
    char name[256] = "";
    const int length = window != nullptr ? GetClassNameA(window, name, sizeof name) : 0;
    return {name, static_cast<std::size_t>(length > 0 ? length : 0)};
}

HANDLE open_console(const char* name, BOOL inheritable)
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, inheritable};
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &attributes, OPEN_EXISTING, 0, nullptr);
}

// The rows of the console's screen buffer from the top to the cursor's row,
// trailing blanks removed.
std::vector<std::string> console_rows()
{
    std::vector<std::string> rows;
    HANDLE out = open_console("CONOUT$", FALSE);
    if (out == INVALID_HANDLE_VALUE) {
        return rows;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(out, &info) != 0) {
        std::string text(static_cast<std::size_t>(info.dwSize.X), ' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            if (ReadConsoleOutputCharacterA(out, text.data(), static_cast<DWORD>(text.size()),
                                            COORD{0, y}, &read)
                == 0) {
                break;
            }
            std::string row = text.substr(0, read);
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
    }
    CloseHandle(out);
    return rows;
}

bool shows(const std::vector<std::string>& rows, const std::string& prompt)
{
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(prompt) != std::string::npos; });
}

bool ended(HANDLE process, DWORD wait_ms)
{
    return WaitForSingleObject(process, wait_ms) == WAIT_OBJECT_0;
}

// One key, pressed and released, in the console's input.
void press_key()
{
    HANDLE in = open_console("CONIN$", FALSE);
    INPUT_RECORD records[2]{};
    for (int i = 0; i < 2; ++i) {
        KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
        records[i].EventType = KEY_EVENT;
        key.bKeyDown = i == 0 ? TRUE : FALSE;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = 'K';
        key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA('K', MAPVK_VK_TO_VSC));
        key.uChar.AsciiChar = 'k';
    }
    // Wine reports 0 events written although the key arrives: not checked.
    DWORD written = 0;
    WriteConsoleInputA(in, records, 2, &written);
    CloseHandle(in);
}

// Whether the key that press_key pressed is still in the console's input,
// unread: a program that ends by itself leaves it there.
bool key_unread()
{
    HANDLE in = open_console("CONIN$", FALSE);
    DWORD count = 0;
    std::vector<INPUT_RECORD> records;
    if (in != INVALID_HANDLE_VALUE && GetNumberOfConsoleInputEvents(in, &count) != 0) {
        records.resize(count);
        if (count == 0 || PeekConsoleInputA(in, records.data(), count, &count) == 0) {
            count = 0;
        }
        records.resize(count);
    }
    if (in != INVALID_HANDLE_VALUE) {
        CloseHandle(in);
    }
    return std::any_of(records.begin(), records.end(), [](const INPUT_RECORD& record) {
        return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != FALSE
               && record.Event.KeyEvent.wVirtualKeyCode == 'K';
    });
}

// The cells of the console's rows on the screen that a picture of its own
// window does not show as its buffer holds them, "" where it shows them
// all: a cell that holds a character has ink (a colour other than the
// background's), a blank one none; the cursor's cell is left out. The
// console host draws what the buffer holds a while later, so that a picture
// taken at once can show the rows as they were before.
std::string rows_not_drawn(HWND window, LONG width, LONG height, const std::vector<char>& pixels)
{
    const std::size_t stride = pixels.size() / static_cast<std::size_t>(height);
    HANDLE out = open_console("CONOUT$", FALSE);
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    CONSOLE_FONT_INFO font{};
    const bool known = out != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfoEx(out, &info) != 0
                       && GetCurrentConsoleFont(out, FALSE, &font) != 0;
    if (out != INVALID_HANDLE_VALUE) {
        CloseHandle(out);
    }
    RECT frame{};
    POINT client{0, 0};
    if (!known || GetWindowRect(window, &frame) == 0 || ClientToScreen(window, &client) == 0) {
        return "where the rows are in the window is not known";
    }
    const LONG cell_x = font.dwFontSize.X;
    const LONG cell_y = font.dwFontSize.Y;
    const LONG left = client.x - frame.left;
    const LONG top = client.y - frame.top;
    const auto columns = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const COLORREF background = info.ColorTable[(info.wAttributes >> 4) & 0xf];
    const std::vector<std::string> rows = console_rows();
    if (cell_x <= 0 || cell_y <= 0 || left + (columns * cell_x) > width
        || top + (info.srWindow.Bottom - info.srWindow.Top + 1) * cell_y > height) {
        return "the rows do not fit in the picture";
    }
    // Whether the cell in `column` of the window's `line` has ink.
    const auto ink = [&](SHORT column, SHORT line) {
        for (LONG y = top + (line * cell_y); y < top + ((line + 1) * cell_y); ++y) {
            for (LONG x = left + (column * cell_x); x < left + ((column + 1) * cell_x); ++x) {
                const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * stride)
                                      + (static_cast<std::size_t>(x) * 3); // bottom-up
                const auto byte = [&](std::size_t k) { return static_cast<BYTE>(pixels[i + k]); };
                if (RGB(byte(2), byte(1), byte(0)) != background) {
                    return true;
                }
            }
        }
        return false;
    };
    std::string not_drawn;
    for (SHORT y = info.srWindow.Top; y < static_cast<SHORT>(rows.size()) && y <= info.srWindow.Bottom;
         ++y) {
        const std::string& row = rows[static_cast<std::size_t>(y)];
        for (SHORT x = 0; x < columns; ++x) {
            const auto at = static_cast<std::size_t>(info.srWindow.Left + x);
            const bool character = at < row.size() && row[at] != ' ';
            const bool cursor =
                y == info.dwCursorPosition.Y && info.srWindow.Left + x == info.dwCursorPosition.X;
            if (!cursor && ink(x, static_cast<SHORT>(y - info.srWindow.Top)) != character) {
                not_drawn += "row " + std::to_string(y) + " (\"" + row + "\"), from column "
                             + std::to_string(x) + "; ";
                break;
            }
        }
    }
    return not_drawn;
}

// The window as it is on the screen, as a BMP file: where it is the
// console's own, once it shows the rows as the buffer holds them, or as it
// is at the end of the prompt's limit, which `not_drawn` then says of. It is
// read at 24 bits a pixel and kept at 4, in the 16 colours of the standard
// VGA palette, the colour table that GetDIBits makes for 4 bits (as its
// documentation says), which a console's 16 colours match: a sixth of the
// bytes.
bool save_picture(HWND window, bool own, const std::string& path, std::string& not_drawn)
{
    RECT rect{};
    if (window == nullptr || GetWindowRect(window, &rect) == 0) {
        return false;
    }
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height; // bottom-up, as BMP files store it
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<char> pixels(stride * static_cast<std::size_t>(height));
    bool read = false;
    for (DWORD waited = 0;; waited += poll_ms) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        const bool copied =
            BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
        SelectObject(memory, previous);
        read = copied
               && GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                            reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS)
                      == height;
        not_drawn = read && own ? rows_not_drawn(window, width, height, pixels) : "";
        if (not_drawn.empty() || waited >= prompt_within_ms) {
            break;
        }
        Sleep(poll_ms);
    }
    struct {
        BITMAPINFOHEADER header;
        std::array<RGBQUAD, 16> colours;
    } kept{header, {}};
    kept.header.biBitCount = 4;
    kept.header.biSizeImage = 0;
    const std::size_t kept_stride = ((static_cast<std::size_t>(width) * 4 + 31) / 32) * 4;
    std::vector<char> indices(kept_stride * static_cast<std::size_t>(height));
    read = read
           && GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), indices.data(),
                        reinterpret_cast<BITMAPINFO*>(&kept), DIB_RGB_COLORS)
                  == height;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!read) {
        return false;
    }

    kept.header.biSizeImage = static_cast<DWORD>(indices.size());
    kept.header.biClrUsed = static_cast<DWORD>(kept.colours.size());
    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42; // "BM"
    file.bfOffBits = sizeof file + sizeof kept;
    file.bfSize = file.bfOffBits + kept.header.biSizeImage;
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(&file, sizeof file, 1, out) == 1
                         && std::fwrite(&kept, sizeof kept, 1, out) == 1
                         && std::fwrite(indices.data(), 1, indices.size(), out) == indices.size();
    return std::fclose(out) == 0 && written;
}

// The window that covers the centre of `window` on the screen, by its class
// and title, or "" where none does: the picture then shows that one.
std::string covering(HWND window)
{
    RECT rect{};
    if (window == nullptr || GetWindowRect(window, &rect) == 0) {
        return "";
    }
    const POINT centre{rect.left + ((rect.right - rect.left) / 2),
                       rect.top + ((rect.bottom - rect.top) / 2)};
    HWND top = GetAncestor(WindowFromPoint(centre), GA_ROOT);
    if (top == nullptr || top == window) {
        return "";
    }
    char title[256] = "";
    const int length = GetWindowTextA(top, title, sizeof title);
    return class_of(top) + " \"" + std::string(title, static_cast<std::size_t>(length > 0 ? length : 0))
           + "\"";
}

// Through the console that the test is attached to, while the program runs
// in it: a look reads its rows, until the program has ended.
class Screen final : public child::KeyWatch {
public:
    Screen(HANDLE process, const std::string& prompt, const std::string* picture, Seen& seen)
        : process_(process), prompt_(prompt), picture_(picture), seen_(seen)
    {
    }
    bool shows_prompt(child::milliseconds wait) override
    {
        gone_ = ended(process_, ms(wait)); // then a last look after the end
        seen_.rows = console_rows();
        look();
        return shows(seen_.rows, prompt_);
    }
    bool may_show_it() override { return !gone_; }
    bool ends_within(child::milliseconds wait) override { return ended(process_, ms(wait)); }
    // After that while, by which a terminal has made its window the owner
    // and the window has drawn what it holds: a last look, and its picture.
    void before_key() override
    {
        look();
        seen_.picture = picture_ != nullptr
                        && save_picture(window_, window_ == console_, *picture_, seen_.not_drawn);
        seen_.covered_by = covering(window_);
    }
    void press_key() override { console::press_key(); }
    // The console's own window and the one that the user sees, at the last look.
    [[nodiscard]] HWND console() const { return console_; }
    [[nodiscard]] HWND window() const { return window_; }

private:
    // The window tree anew at every look: the owner comes later.
    void look()
    {
        console_ = GetConsoleWindow();
        const Look now = look_at(console_);
        window_ = now.window;
        seen_.console_class = now.console_class;
        seen_.window_class = now.window_class;
        seen_.visible = now.visible;
    }

    HANDLE process_;
    const std::string& prompt_;
    const std::string* picture_;
    Seen& seen_;
    bool gone_ = false;
    HWND console_ = nullptr;
    HWND window_ = nullptr;
};

// The windows of the console at the last look, after the program's end.
struct Windows {
    HWND console = nullptr;
    HWND seen = nullptr;
};

// Watches the console while `process` runs in it, presses one key once the
// prompt shows, and waits for the program's end.
Windows watch(HANDLE process, HANDLE job, const std::string& prompt, const std::string* picture,
              Seen& seen)
{
    Screen screen(process, prompt, picture, seen);
    seen.key = child::await_key(screen);
    // Ended, it either took its key or left it: still running after the
    // while is no wait for the key where it then ended without reading it,
    // however long its end took to come.
    if (seen.key.waited && seen.key.ended && key_unread()) {
        seen.key.waited = false;
    }
    child::windows::end(process, job);
    if (GetExitCodeProcess(process, &seen.exit_code) == 0) {
        seen.failed = failure("reading the program's exit status");
    }
    return {screen.console(), screen.window()};
}

// Starts `program` with `args` in a job of its own, as CreateProcess does
// with `flags`: in a console of its own, which the test then joins, or with
// `handles` (which it then closes) in the test's. Watches it there until its
// end (watch), then lets go of it and of the console.
Windows watch_in_a_console(const std::string& program, const std::vector<std::string>& args,
                           DWORD flags, const child::windows::StandardHandles* handles,
                           const std::string& prompt, const std::string* picture, Seen& seen)
{
    PROCESS_INFORMATION started{};
    HANDLE job = nullptr;
    const bool ok =
        child::windows::start_in_job(program, args, flags, handles, started, job);
    if (!ok) {
        seen.failed = failure("starting the program");
    }
    if (handles != nullptr) {
        CloseHandle(handles->in);
        CloseHandle(handles->out);
    }
    Windows windows;
    if (ok) {
        CloseHandle(started.hThread);
        if (handles == nullptr) {
            FreeConsole();
            // The new console takes a moment to exist; the program may also
            // end first.
            for (DWORD waited = 0;
                 AttachConsole(started.dwProcessId) == 0 && waited < prompt_within_ms;
                 waited += poll_ms) {
                if (ended(started.hProcess, poll_ms)) {
                    break;
                }
            }
        }
        windows = watch(started.hProcess, job, prompt, picture, seen);
        CloseHandle(started.hProcess);
    }
    if (job != nullptr) {
        CloseHandle(job);
    }
    FreeConsole();
    return windows;
}

} // namespace

bool pseudo_console(const std::string& window_class)
{
    return window_class == "PseudoConsoleWindow";
}

Look look_at(HWND console)
{
    Look look;
    look.console_class = class_of(console);
    look.window = console;
    if (pseudo_console(look.console_class)) {
        // GetAncestor gives the window itself where it has no owner.
        HWND owner = GetAncestor(console, GA_ROOTOWNER);
        look.window = owner != console ? owner : nullptr;
    }
    look.window_class = class_of(look.window);
    look.visible = look.window != nullptr && IsWindowVisible(look.window) != 0;
    return look;
}

bool goes_away(HWND window, child::milliseconds limit)
{
    if (window == nullptr) {
        return false;
    }
    for (DWORD waited = 0; IsWindow(window) != 0; waited += poll_ms) {
        if (waited >= ms(limit)) {
            return false;
        }
        Sleep(poll_ms);
    }
    return true;
}

Session session()
{
    Session here;
    DWORD id = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &id);
    char station[256] = "";
    char desktop[256] = "";
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, station, sizeof station, &needed);
    GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed);
    GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop,
                              sizeof desktop, &needed);
    const bool shown = (flags.dwFlags & WSF_VISIBLE) != 0;
    here.said = "session " + std::to_string(id) + ", window station " + station
                + (shown ? " (shown)" : " (not shown)") + ", desktop " + desktop;
    if (id == 0 || !shown) {
        here.not_interactive = "a desktop that a user sees: the tests run in " + here.said;
    }
    return here;
}

Seen of_its_own(const std::string& program, const std::string& prompt,
                const std::string& picture, const std::vector<std::string>& args)
{
    Seen seen;
    const Windows windows =
        watch_in_a_console(program, args, CREATE_NEW_CONSOLE, nullptr, prompt, &picture, seen);
    if (!seen.failed.empty()) {
        return seen;
    }
    // With the program ended and the test gone from it, the console ends,
    // and with it the window: the console host's, or the terminal's tab.
    seen.console_gone = goes_away(windows.console, child::end_within);
    seen.window_gone = windows.seen == windows.console ? seen.console_gone
                                                       : goes_away(windows.seen, child::end_within);
    return seen;
}

Seen already_open(const std::string& program, const std::string& prompt,
                  const std::string& line, const std::vector<std::string>& args)
{
    Seen seen;
    FreeConsole();
    if (AllocConsole() == 0) {
        seen.failed = failure("opening a console");
        return seen;
    }
    HANDLE out = open_console("CONOUT$", TRUE);
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteConsoleA(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const child::windows::StandardHandles handles{open_console("CONIN$", TRUE), out, out};
    static_cast<void>(watch_in_a_console(program, args, 0, &handles, prompt, nullptr, seen));
    return seen;
}

} // namespace console
