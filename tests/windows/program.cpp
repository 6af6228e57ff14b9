#include "program.hpp"

#include "text.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace program {

std::string path()
{
    return PERIMETER_EXE;
}

std::string stand_in_interpreter()
{
    return PERIMETER_STAND_IN_INTERPRETER;
}

process::Options options(process::Output out, std::vector<std::string> args)
{
    process::Options o;
    o.program = path();
    o.args = std::move(args);
    o.out = out;
    return o;
}

const std::string& pause_output()
{
    static const std::string output = [] {
        char comspec[MAX_PATH + 1];
        const DWORD length = GetEnvironmentVariableA("COMSPEC", comspec, sizeof comspec);
        process::Options o;
        o.program = length > 0 && length <= MAX_PATH ? comspec : "C:\\Windows\\System32\\cmd.exe";
        o.args = {"/c", "pause"};
        return process::run(o, "k").out;
    }();
    return output;
}

std::string prompt()
{
    std::string text = pause_output();
    text.erase(text.find_last_not_of(" \r\n") + 1);
    return text;
}

std::string without_pause(const std::string& out)
{
    const std::string& pause = pause_output();
    EXPECT_FALSE(pause.empty()) << "the command interpreter showed no prompt for \"pause\"";
    EXPECT_EQ(pause.empty() ? 0 : text::count(out, pause), 1U) << "the prompt \"" << prompt() << "\" in the output:\n" << out;
    std::string rest = out;
    if (const std::size_t at = rest.find(pause); !pause.empty() && at != std::string::npos) {
        rest.erase(at, pause.size());
    }
    return rest;
}

std::string display()
{
    return std::getenv("PERIMETER_NO_DISPLAY") == nullptr ? "shown" : "";
}

} // namespace program
