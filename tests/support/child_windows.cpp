// Starting and watching a child on Windows: CreateProcess, pipes, and the
// files behind standard output. The test program holds all it starts in a
// job of its own (contain); each child runs in a job of its own inside it,
// which it joins before it runs any code, and every process that it starts
// joins too: ending the child's job ends them all, wherever their parents
// are, and the test program's end ends everything left in its job.

#include "child.hpp"
#include "child_platform.hpp"
#include "child_windows.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace child {

struct Handles {
    PROCESS_INFORMATION started{};
    HANDLE job = nullptr; // the child's, and that of all it starts
    bool ended = false;
    HANDLE in = nullptr;
    HANDLE out = nullptr;  // read side of the output pipe
    HANDLE err = nullptr;
    HANDLE file = nullptr; // the file of Sink::file
};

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

// A pipe whose one end the child inherits and whose other end the test keeps.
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

// The child's environment as CreateProcess takes it: `options.env`, or the
// test's own with it applied.
std::string environment_block(const Options& options)
{
    std::vector<std::string> vars;
    if (char* own = options.inherit_env ? GetEnvironmentStringsA() : nullptr; own != nullptr) {
        for (const char* var = own; *var != '\0'; var += std::char_traits<char>::length(var) + 1) {
            vars.emplace_back(var);
        }
        FreeEnvironmentStringsA(own);
    }
    for (const std::string& change : options.env) {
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

// A command line's word for `arg`, quoted as the C runtime splits it.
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
        word.append(c == '"' ? (2 * backslashes) + 1 : backslashes, '\\');
        backslashes = 0;
        word += c;
    }
    word.append(2 * backslashes, '\\');
    return word + "\"";
}

} // namespace

std::string not_on_this_system(Sink sink)
{
    switch (sink) {
    case Sink::terminal:
    case Sink::hung_up_terminal:
        return "a Unix terminal: Windows has consoles instead (see console.hpp)";
    case Sink::full_device:
        return "/dev/full: Windows has no device that is always full";
    default:
        return "";
    }
}

std::string unavailable(Sink sink)
{
    return not_on_this_system(sink);
}

namespace windows {

bool start(const std::string& program, const std::vector<std::string>& args, DWORD flags,
           const StandardHandles* handles, PROCESS_INFORMATION& started, char* environment,
           const char* cwd)
{
    std::string command = quoted(program);
    for (const std::string& arg : args) {
        command += " " + quoted(arg);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (handles != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = handles->in;
        startup.hStdOutput = handles->out;
        startup.hStdError = handles->err;
    }
    return CreateProcessA(program.c_str(), command.data(), nullptr, nullptr,
                          handles != nullptr ? TRUE : FALSE, flags, environment, cwd, &startup,
                          &started)
           != 0;
}

bool start_in_job(const std::string& program, const std::vector<std::string>& args, DWORD flags,
                  const StandardHandles* handles, PROCESS_INFORMATION& started, HANDLE& job,
                  char* environment, const char* cwd)
{
    job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) {
        return false;
    }
    if (!start(program, args, flags | CREATE_SUSPENDED, handles, started, environment, cwd)) {
        return false;
    }
    if (AssignProcessToJobObject(job, started.hProcess) == 0) {
        const DWORD not_assigned = GetLastError();
        TerminateProcess(started.hProcess, ended_status);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        started = PROCESS_INFORMATION{};
        SetLastError(not_assigned);
        return false;
    }
    ResumeThread(started.hThread);
    return true;
}

void end(HANDLE process, HANDLE job)
{
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) {
        if (job == nullptr || TerminateJobObject(job, ended_status) == 0) {
            TerminateProcess(process, ended_status);
        }
        WaitForSingleObject(process, INFINITE);
    }
}

} // namespace windows

namespace platform {

// In a job that ends all it holds where its last handle closes, which is
// this program's, never closed: however the program ends (by itself, by
// TerminateProcess at CTest's limit, or a stopped run), the system ends
// everything that it started, and all that they started. A process already
// in a job (the runner's, CTest's) can join another, which is then nested in
// the first, from Windows 8 on; where it cannot, nothing holds what the
// tests leave, and the program says so and runs no test.
//
// Under Wine (8.0 and 10.0: its server/process.c) the server keeps jobs as
// Windows does, nested ones included, and a process whose Unix process is
// killed has its handles closed all the same. But Wine's desktop process
// (explorer.exe /desktop) is started by the first process that asks for a
// window of a desktop that has none, as that process's child, so in its
// job; one started in this program's would end with it, while the test
// programs that run beside it on the same server still use it. So this
// program asks for the desktop's window first, while it is in no job of its
// own: as long as it runs it is a user of that desktop, which keeps its
// desktop process as long as it has one (server/winstation.c), so no
// process that the tests start starts another.
void contain()
{
    static_cast<void>(GetDesktopWindow());
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job == nullptr
        || SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)
               == 0
        || AssignProcessToJobObject(job, GetCurrentProcess()) == 0) {
        (void)std::fprintf(stderr,
                           "this test program cannot hold what its tests start in a job of its "
                           "own: error %lu\n",
                           GetLastError());
        std::exit(1);
    }
    // `job` stays open: the system closes it as the program ends.
}

Handles* start(const Options& options)
{
    if (const std::string why_not = unavailable(options.sink); !why_not.empty()) {
        throw std::invalid_argument("no such standard output here: " + why_not);
    }
    auto h = std::make_unique<Handles>();
    HANDLE child_in = nullptr;
    HANDLE child_err = nullptr;
    HANDLE child_out = nullptr;
    make_pipe(child_in, h->in, true);
    make_pipe(h->err, child_err, false);
    switch (options.sink) {
    case Sink::pipe:
        make_pipe(h->out, child_out, false);
        break;
    case Sink::file: {
        h->file = open_file(temp_name(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, false);
        // The same open file, so one shared position.
        if (DuplicateHandle(GetCurrentProcess(), h->file, GetCurrentProcess(), &child_out, 0, TRUE,
                            DUPLICATE_SAME_ACCESS)
            == 0) {
            fail("DuplicateHandle");
        }
        break;
    }
    case Sink::read_only_file:
        child_out = open_file(temp_name(), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE,
                              true);
        break;
    default: // closed
        break;
    }

    std::string environment = environment_block(options);
    const windows::StandardHandles handles{child_in, child_out, child_err};
    const bool started = windows::start_in_job(options.program, options.args, 0, &handles,
                                               h->started, h->job, environment.data(),
                                               options.cwd.empty() ? nullptr : options.cwd.c_str());
    const DWORD error = GetLastError();
    close(child_in);
    close(child_err);
    close(child_out);
    if (!started) {
        SetLastError(error);
        fail("starting " + options.program + " in a job of its own");
    }
    close(h->started.hThread);
    return h.release();
}

void close_handles(Handles* handles)
{
    const std::unique_ptr<Handles> h(handles);
    close(h->job);
    close(h->started.hProcess);
    close(h->in);
    close(h->out);
    close(h->err);
    close(h->file);
}

void send(Handles& h, const std::string& bytes)
{
    DWORD written = 0;
    if (h.in != nullptr && !bytes.empty()) {
        // A child that no longer reads has what it got; that is what counts.
        WriteFile(h.in, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

void close_input(Handles& h)
{
    close(h.in);
}

void close_output(Handles& h)
{
    close(h.out);
}

bool look(Handles& h, milliseconds wait, std::string& out, std::string& err)
{
    const auto wait_ms = static_cast<DWORD>(wait.count());
    if (!h.ended) {
        h.ended = WaitForSingleObject(h.started.hProcess, wait_ms) == WAIT_OBJECT_0;
    } else if (wait_ms > 0) {
        Sleep(wait_ms); // only output is left to wait for, and pipes cannot be waited on here
    }
    take(h.out, out);
    take(h.err, err);
    return h.ended;
}

bool output_open(const Handles& h)
{
    return h.out != nullptr;
}

void end(Handles& h)
{
    if (h.started.hProcess != nullptr
        && WaitForSingleObject(h.started.hProcess, 0) != WAIT_OBJECT_0) {
        windows::end(h.started.hProcess, h.job);
    }
    // What it left behind, also where it ended by itself.
    if (h.job != nullptr) {
        TerminateJobObject(h.job, windows::ended_status);
    }
    h.ended = true;
}

void finish(Handles& h, Result& result)
{
    if (h.file != nullptr) {
        SetFilePointer(h.file, 0, nullptr, FILE_BEGIN);
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(h.file, buffer, sizeof buffer, &read, nullptr) != 0 && read > 0) {
            result.out.append(buffer, read);
        }
    }
    // A status that cannot be read is none (-1), never 0.
    DWORD code = 0;
    if (GetExitCodeProcess(h.started.hProcess, &code) != 0) {
        result.exit_code = static_cast<int>(code);
    }
}

} // namespace platform
} // namespace child
