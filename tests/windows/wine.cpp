#include "wine.hpp"

#include <algorithm>
#include <utility>

namespace wine {

std::string display()
{
    std::string text = child::read_file(PERIMETER_DISPLAY_FILE);
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

child::Options options(const std::string& program, std::vector<std::string> args,
                       child::Sink sink, const std::string& cwd)
{
    std::vector<std::string> env{"WINEPREFIX=" PERIMETER_WINEPREFIX, "WINEDEBUG=-all",
                                 "WINEDLLOVERRIDES=mscoree,mshtml=", "PATH=/usr/bin:/bin"};
    const std::string x = display();
    if (!x.empty()) {
        env.push_back("DISPLAY=" + x);
    }
    return {{PERIMETER_WINE}, program, std::move(args), std::move(env), cwd, sink};
}

std::string windows_path(const std::string& path)
{
    std::string name = "Z:" + path; // Wine's drive Z: is the root folder
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

} // namespace wine
