#include "program.hpp"

#include "interpreter.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace program {

namespace {

// `name` in the folder of this test program.
std::string beside_this_program(const std::string& name)
{
    char self[MAX_PATH + 1];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string folder(self, length > 0 && length <= MAX_PATH ? length : 0);
    folder.erase(folder.find_last_of("\\/") + 1);
    return folder + name;
}

} // namespace

std::string path()
{
    char named[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableA("PERIMETER_EXE", named, sizeof named);
    return length > 0 && length <= MAX_PATH ? std::string(named, length) : PERIMETER_EXE;
}

std::string helper(const std::string& name)
{
    const std::string helpers = PERIMETER_HELPERS; // ",one,another,": the list `helpers`
    if (helpers.find("," + name + ",") == std::string::npos) {
        throw std::invalid_argument("no helper \"" + name + "\" among the list `helpers` of "
                                    "tests/windows/CMakeLists.txt: " + helpers);
    }
    return beside_this_program(name + ".exe");
}

bool under_wine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

child::Options options(child::Sink sink, std::vector<std::string> args)
{
    child::Options o;
    o.program = path();
    o.args = std::move(args);
    o.inherit_env = true;
    o.sink = sink;
    return o;
}

const std::string& pause_output()
{
    static const std::string output = [] {
        char comspec[MAX_PATH + 1];
        const DWORD length = GetEnvironmentVariableA("COMSPEC", comspec, sizeof comspec);
        child::Options o;
        o.program = length > 0 && length <= MAX_PATH ? comspec : R"(C:\Windows\System32\cmd.exe)";
        o.inherit_env = true;
        return interpreter::pause_output(o);
    }();
    return output;
}

std::string prompt()
{
    return interpreter::prompt(pause_output());
}

std::string redirected(const std::string& command_output)
{
    using interpreter::Runtime;
    return interpreter::redirected(under_wine() ? Runtime::wine : Runtime::windows, command_output);
}

std::string redirected()
{
    return redirected(pause_output());
}

std::string display()
{
    return std::getenv("PERIMETER_NO_DISPLAY") == nullptr ? "shown" : "";
}

std::string for_a_person(const std::string& path)
{
    if (!under_wine() || path.size() < 2 || (path.compare(0, 2, "Z:") != 0 && path.compare(0, 2, "z:") != 0)) {
        return path;
    }
    std::string unix_path = path.substr(2);
    std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
    return unix_path;
}

} // namespace program
