#include "wine.hpp"

#include "interpreter.hpp"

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
    static const std::string output = interpreter::pause_output(options("cmd"));
    return output;
}

std::string prompt()
{
    return interpreter::prompt(pause_output());
}

} // namespace wine
