#include "process.hpp"

#include <stdexcept>
#include <system_error>

namespace process {
namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

void close(HANDLE& handle)
{
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    handle = nullptr;
}

// A pipe whose `child_end` the child inherits and whose other end the test keeps.
void make_pipe(HANDLE& read, HANDLE& write, bool child_reads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (CreatePipe(&read, &write, &inherit, 0) == 0) {
        fail("CreatePipe");
    }
    SetHandleInformation(child_reads ? write : read, HANDLE_FLAG_INHERIT, 0);
}

HANDLE open_file(const std::string& name, DWORD access, DWORD creation, DWORD flags, bool inherit)
{
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, inherit ? TRUE : FALSE};
    HANDLE file = CreateFileA(name.c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                              creation, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fail("CreateFile " + name);
    }
    return file;
}

std::string temp_name()
{
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0
        || GetTempFileNameA(folder, "per", 0, name) == 0) {
        fail("GetTempFileName");
    }
    return name;
}

// The test's own environment with `changes` made, as CreateProcess takes it.
std::string environment_block(const std::vector<std::string>& changes)
{
    std::vector<std::string> vars;
    if (char* own = GetEnvironmentStringsA(); own != nullptr) {
        for (const char* var = own; *var != '\0'; var += std::char_traits<char>::length(var) + 1) {
            vars.emplace_back(var);
        }
        FreeEnvironmentStringsA(own);
    }
    for (const std::string& change : changes) {
        const std::string name = change.substr(0, change.find('=') + 1); // "NAME="
        for (auto var = vars.begin(); var != vars.end();) {
            // Names are compared as Windows does, without regard to case.
            if (var->size() >= name.size()
                && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, var->c_str(),
                                  static_cast<int>(name.size()), name.c_str(),
                                  static_cast<int>(name.size()))
                       == CSTR_EQUAL) {
                var = vars.erase(var);
            } else {
                ++var;
            }
        }
        if (change.size() > name.size()) {
            vars.push_back(change);
        }
    }
    std::string block;
    for (const std::string& var : vars) {
        block += var;
        block += '\0';
    }
    block += '\0';
    return block;
}

// Takes what is there in `pipe` without waiting; closes it at its end.
void take(HANDLE& pipe, std::string& text)
{
    while (pipe != nullptr) {
        DWORD ready = 0;
        if (PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr) == 0) {
            close(pipe); // every writer has gone
            return;
        }
        if (ready == 0) {
            return;
        }
        std::string chunk(ready, '\0');
        DWORD read = 0;
        if (ReadFile(pipe, chunk.data(), ready, &read, nullptr) == 0) {
            close(pipe);
            return;
        }
        text.append(chunk, 0, read);
    }
}

} // namespace

std::string quoted(const std::string& arg)
{
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        return arg;
    }
    std::string word = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count only before a quote: there each is doubled.
        word.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        word += c;
    }
    word.append(2 * backslashes, '\\');
    return word + "\"";
}

Child::Child(const Options& options)
{
    HANDLE child_in = nullptr;
    HANDLE child_err = nullptr;
    HANDLE child_out = nullptr;
    make_pipe(child_in, in_, true);
    make_pipe(err_, child_err, false);
    switch (options.out) {
    case Output::pipe:
        make_pipe(out_, child_out, false);
        break;
    case Output::file: {
        const std::string name = temp_name();
        file_ = open_file(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, false);
        // The same open file, so one shared position.
        if (DuplicateHandle(GetCurrentProcess(), file_, GetCurrentProcess(), &child_out, 0, TRUE,
                            DUPLICATE_SAME_ACCESS)
            == 0) {
            fail("DuplicateHandle");
        }
        break;
    }
    case Output::read_only:
        file_ = open_file(temp_name(), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE,
                          true);
        child_out = file_;
        file_ = nullptr;
        break;
    case Output::none:
        break;
    }

    std::string command = quoted(options.program);
    for (const std::string& arg : options.args) {
        command += " " + quoted(arg);
    }
    std::string environment = environment_block(options.env);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = child_err;
    const BOOL started = CreateProcessA(
        options.program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, environment.data(),
        options.cwd.empty() ? nullptr : options.cwd.c_str(), &startup, &started_);
    const DWORD error = GetLastError();
    close(child_in);
    close(child_err);
    close(child_out);
    if (started == 0) {
        SetLastError(error);
        fail("CreateProcess " + options.program);
    }
    close(started_.hThread);
}

Child::~Child()
{
    if (started_.hProcess != nullptr && WaitForSingleObject(started_.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(started_.hProcess, 255);
        WaitForSingleObject(started_.hProcess, INFINITE);
    }
    close(started_.hProcess);
    close(in_);
    close(out_);
    close(err_);
    close(file_);
}

void Child::send(const std::string& bytes)
{
    DWORD written = 0;
    if (in_ != nullptr && !bytes.empty()) {
        // A child that no longer reads has what it got; that is what counts.
        WriteFile(in_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

void Child::drain()
{
    take(out_, out_text_);
    take(err_, err_text_);
}

bool Child::stays_running(DWORD period_ms)
{
    const ULONGLONG deadline = GetTickCount64() + period_ms;
    while (WaitForSingleObject(started_.hProcess, 10) == WAIT_TIMEOUT) {
        drain();
        if (GetTickCount64() >= deadline) {
            return true;
        }
    }
    return false;
}

bool Child::await_output(const std::string& text, DWORD limit_ms)
{
    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    drain();
    while (out_text_.find(text) == std::string::npos && out_ != nullptr
           && GetTickCount64() < deadline) {
        Sleep(10);
        drain();
    }
    return out_text_.find(text) != std::string::npos;
}

KeyWait Child::await_key(const std::string& prompt, const std::string& key, DWORD limit_ms)
{
    KeyWait seen;
    seen.prompted = await_output(prompt, limit_ms);
    if (seen.prompted) {
        seen.waited = stays_running(300);
        send(key);
        seen.ended = !stays_running(30000);
    }
    return seen;
}

Result Child::wait(DWORD limit_ms)
{
    close(in_);
    Result result;
    const ULONGLONG deadline = GetTickCount64() + limit_ms;
    while (WaitForSingleObject(started_.hProcess, 10) == WAIT_TIMEOUT) {
        drain();
        if (GetTickCount64() >= deadline) {
            TerminateProcess(started_.hProcess, 255);
            WaitForSingleObject(started_.hProcess, INFINITE);
            result.timed_out = true;
            break;
        }
    }
    // Everything the child wrote is in the pipes now. A process it left
    // behind may still hold them open, so take what is there and no more.
    std::size_t before = 0;
    do {
        before = out_text_.size() + err_text_.size();
        drain();
    } while (out_text_.size() + err_text_.size() != before);

    if (file_ != nullptr) {
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(file_, buffer, sizeof buffer, &read, nullptr) != 0 && read > 0) {
            out_text_.append(buffer, read);
        }
    }
    GetExitCodeProcess(started_.hProcess, &result.exit_code);
    result.out = out_text_;
    result.err = err_text_;
    return result;
}

Result run(const Options& options, const std::string& input)
{
    Child child(options);
    child.send(input);
    return child.wait();
}

std::string full_path(const std::string& path)
{
    char full[MAX_PATH + 1];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length == 0 || length > MAX_PATH ? path : std::string(full, length);
}

} // namespace process
