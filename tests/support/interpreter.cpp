#include "interpreter.hpp"

#include "expected.hpp"

#include <stdexcept>
#include <vector>

namespace interpreter {

std::string pause_output(child::Options interpreter)
{
    interpreter.args = {"/c", "pause"};
    std::string output = child::run(interpreter, "k").out;
    if (output.empty()) {
        throw std::runtime_error("the command interpreter " + interpreter.program
                                 + " showed no prompt for \"pause\"");
    }
    return output;
}

std::string prompt(const std::string& pause_output)
{
    std::string text = pause_output;
    text.erase(text.find_last_not_of(" \r\n") + 1);
    return text;
}

std::string redirected(Runtime runtime, const std::string& command_output)
{
    const std::vector<std::string>& lines = expected::report_lines;
    if (runtime == Runtime::wine) {
        const std::vector<std::string> first(lines.begin(), lines.begin() + 1);
        const std::vector<std::string> rest(lines.begin() + 1, lines.end());
        return expected::ended(first, expected::windows_line_end) + command_output
               + expected::ended(rest, expected::windows_line_end);
    }
    return command_output + expected::windows_report;
}

} // namespace interpreter
