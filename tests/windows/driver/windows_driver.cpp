// windows-driver: the Windows side of the tests. It runs under Wine (or on
// Windows), starts a console program as a user would, watches the program's
// console, presses a key in it, or reads the program's resources, and reports
// what it saw on its own standard output, one fact a line:
//
//   windows-driver own PROGRAM PROMPT PICTURE
//       Starts PROGRAM in a console of its own, as Explorer does on a double
//       click, and saves a picture of that console's window as a BMP file.
//   windows-driver shared PROGRAM PROMPT
//       Opens a console, writes a line of its own in it, and starts PROGRAM in
//       that console, as when a user types its name at a prompt.
//   windows-driver version PROGRAM
//       Reads PROGRAM's version resource and manifest as Windows reads them:
//       file-version and product-version A.B.C.D, then each string of the
//       version resource by its name (FileDescription TEXT, ...), then each
//       line of the manifest (manifest TEXT).
//
// The console modes report, in this order:
//   prompt shown|missing     whether the console came to show PROMPT
//   window visible|hidden    whether the console has a visible window
//   running yes|no           whether PROGRAM still ran a while after that
//   picture PATH             (own) where the picture of the window was saved
//   row TEXT                 the console's rows, from the top to the cursor
//   exit CODE|still-running  PROGRAM's status after one key was pressed

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const DWORD prompt_limit_ms = 60000; // for Wine's first start of a console
const DWORD poll_ms = 20;
const DWORD still_running_ms = 500;  // "a while" without a key
const DWORD end_limit_ms = 30000;    // from the key to the program's end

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
        std::vector<char> text(static_cast<std::size_t>(info.dwSize.X));
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            if (ReadConsoleOutputCharacterA(out, text.data(), static_cast<DWORD>(text.size()),
                                            COORD{0, y}, &read) == 0) {
                break;
            }
            std::string row(text.data(), read);
            row.erase(row.find_last_not_of(' ') + 1);
            rows.push_back(row);
        }
    }
    CloseHandle(out);
    return rows;
}

bool shows(const std::vector<std::string>& rows, const std::string& prompt)
{
    for (const std::string& row : rows) {
        if (row.find(prompt) != std::string::npos) {
            return true;
        }
    }
    return false;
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
    DWORD written = 0;
    WriteConsoleInputA(in, records, 2, &written);
    CloseHandle(in);
}

// The window as it is on the screen, as a 24-bit BMP file.
bool save_picture(HWND window, const char* path)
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
    HGDIOBJ previous = SelectObject(memory, bitmap);
    const bool copied =
        BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
    SelectObject(memory, previous);

    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height; // bottom-up, as BMP files store it
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<char> pixels(stride * static_cast<std::size_t>(height));
    const bool read = copied
                      && GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                                   reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS)
                             == height;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!read) {
        return false;
    }

    header.biSizeImage = static_cast<DWORD>(pixels.size());
    BITMAPFILEHEADER file{};
    file.bfType = 0x4d42; // "BM"
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = file.bfOffBits + header.biSizeImage;
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(&file, sizeof file, 1, out) == 1
                         && std::fwrite(&header, sizeof header, 1, out) == 1
                         && std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    return std::fclose(out) == 0 && written;
}

int fail(const char* what)
{
    std::printf("error %s %lu\n", what, GetLastError());
    return 2;
}

// Watches the console that the driver is attached to while `process` runs
// in it, then presses one key and reports the program's end.
int watch(HANDLE process, const std::string& prompt, const char* picture)
{
    std::vector<std::string> rows;
    bool prompted = false;
    for (DWORD waited = 0; waited < prompt_limit_ms; waited += poll_ms) {
        const bool gone = ended(process, 0); // a last look after the end
        rows = console_rows();
        prompted = shows(rows, prompt);
        if (prompted || gone) {
            break;
        }
        Sleep(poll_ms);
    }
    std::printf("prompt %s\n", prompted ? "shown" : "missing");

    HWND window = GetConsoleWindow();
    std::printf("window %s\n", window != nullptr && IsWindowVisible(window) != 0 ? "visible"
                                                                                : "hidden");
    std::printf("running %s\n", ended(process, still_running_ms) ? "no" : "yes");
    // Taken after that while, by which the window has drawn what it holds.
    if (picture != nullptr && save_picture(window, picture)) {
        std::printf("picture %s\n", picture);
    }
    for (const std::string& row : rows) {
        std::printf("row %s\n", row.c_str());
    }

    press_key();
    if (!ended(process, end_limit_ms)) {
        TerminateProcess(process, 255);
        std::printf("exit still-running\n");
        return 0;
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    std::printf("exit %lu\n", status);
    return 0;
}

std::string command_line(const char* program)
{
    return std::string("\"") + program + "\"";
}

int own_console(const char* program, const std::string& prompt, const char* picture)
{
    std::string command = command_line(program);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                       nullptr, nullptr, &startup, &started)
        == 0) {
        return fail("start");
    }
    CloseHandle(started.hThread);
    FreeConsole();
    // The new console takes a moment to exist; the program may also end first.
    for (DWORD waited = 0; AttachConsole(started.dwProcessId) == 0 && waited < prompt_limit_ms;
         waited += poll_ms) {
        if (ended(started.hProcess, poll_ms)) {
            break;
        }
    }
    const int result = watch(started.hProcess, prompt, picture);
    CloseHandle(started.hProcess);
    return result;
}

int shared_console(const char* program, const std::string& prompt)
{
    FreeConsole();
    if (AllocConsole() == 0) {
        return fail("console");
    }
    HANDLE in = open_console("CONIN$", TRUE);
    HANDLE out = open_console("CONOUT$", TRUE);
    const char line[] = "windows-driver: starting the program\r\n";
    DWORD written = 0;
    WriteConsoleA(out, line, sizeof line - 1, &written, nullptr);

    std::string command = command_line(program);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION started{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                       &startup, &started)
        == 0) {
        return fail("start");
    }
    CloseHandle(started.hThread);
    CloseHandle(in);
    CloseHandle(out);
    const int result = watch(started.hProcess, prompt, nullptr);
    CloseHandle(started.hProcess);
    return result;
}

// The strings of the version resource that Explorer shows.
const char* const version_strings[] = {"FileDescription", "FileVersion",  "InternalName",
                                       "OriginalFilename", "ProductName", "ProductVersion"};

int version(const char* program)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(program, &ignored);
    std::vector<char> data(size);
    if (size == 0 || GetFileVersionInfoA(program, 0, size, data.data()) == 0) {
        return fail("version");
    }
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(data.data(), "\\", &value, &length) != 0
        && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
        std::printf("file-version %u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                    LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                    LOWORD(fixed->dwFileVersionLS));
        std::printf("product-version %u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
                    LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                    LOWORD(fixed->dwProductVersionLS));
    }
    // The strings are looked up in the language and code page that the
    // resource names first, as Explorer does.
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) != 0
        && length >= 2 * sizeof(WORD)) {
        const auto* translation = static_cast<const WORD*>(value);
        for (const char* name : version_strings) {
            char path[128];
            std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0],
                          translation[1], name);
            if (VerQueryValueA(data.data(), path, &value, &length) != 0 && length > 0) {
                std::printf("%s %s\n", name, static_cast<const char*>(value));
            }
        }
    }

    HMODULE module = LoadLibraryExA(program, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module == nullptr
                      ? nullptr
                      : FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(module, found);
    if (loaded != nullptr) {
        const std::string text(static_cast<const char*>(LockResource(loaded)),
                               SizeofResource(module, found));
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            end = end == std::string::npos ? text.size() : end;
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            std::printf("manifest %s\n", line.c_str());
            start = end + 1;
        }
    }
    if (module != nullptr) {
        FreeLibrary(module);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "own" && argc == 5) {
        return own_console(argv[2], argv[3], argv[4]);
    }
    if (mode == "shared" && argc == 4) {
        return shared_console(argv[2], argv[3]);
    }
    if (mode == "version" && argc == 3) {
        return version(argv[2]);
    }
    std::fprintf(stderr, "usage: windows-driver own PROGRAM PROMPT PICTURE\n"
                         "       windows-driver shared PROGRAM PROMPT\n"
                         "       windows-driver version PROGRAM\n");
    return 2;
}
