#include "wine.hpp"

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

} // namespace wine
