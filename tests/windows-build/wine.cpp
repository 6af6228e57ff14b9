#include "wine.hpp"

#include <stdexcept>

namespace wine {

child::Options options(const std::string& program, child::Sink sink, const std::string& cwd)
{
    child::Options o;
    o.emulator = {"/bin/sh", PERIMETER_WINE_SH, "exec", PERIMETER_WINE_DIR};
    o.program = program;
    o.env = {"PATH=/usr/bin:/bin"}; // wine.sh sets the locale that Wine needs
    o.cwd = cwd;
    o.sink = sink;
    return o;
}

const std::string& pause_output()
{
    static const std::string output = [] {
        child::Options o = options("cmd");
        o.args = {"/c", "pause"};
        return child::run(o, "k").out;
    }();
    if (output.empty()) {
        throw std::runtime_error("Wine's command interpreter showed no prompt for \"pause\"");
    }
    return output;
}

std::string prompt()
{
    std::string text = pause_output();
    text.erase(text.find_last_not_of(" \r\n") + 1);
    return text;
}

} // namespace wine
