// What the tests make of a program's output where GoogleMock's matchers
// (HasSubstr and the rest) do not say it: a message as one line, and how
// often a part stands in it.
#pragma once

#include <cstddef>
#include <string>

namespace text {

// `text` with each run of blanks and line ends made one blank, as a message
// reads before CMake (or another tool) folds it into lines.
inline std::string one_line(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (!blank) {
            line += c;
        } else if (!line.empty() && line.back() != ' ') {
            line += ' ';
        }
    }
    return line;
}

// Counts the places where `needle` stands in `text`, none overlapping.
inline std::size_t count(const std::string& text, const std::string& needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

} // namespace text
