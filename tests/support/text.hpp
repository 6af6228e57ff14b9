// What the tests look for in a program's output and in files, and how a
// failed look reads; both sides use it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// `text` in quotes, with its line ends and other control characters spelt
// out as in C, so that "16\r\n" and "16\n" read differently.
inline std::string shown(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (const auto byte = static_cast<unsigned char>(c); byte < 0x20) {
                const char* const hex = "0123456789abcdef";
                out += "\\x";
                out += hex[byte / 16];
                out += hex[byte % 16];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// EXPECT_TRUE(text::contains(out, part)): where `part` is not in `text`,
// says what was looked for and in what.
inline ::testing::AssertionResult contains(const std::string& text, const std::string& part)
{
    if (text.find(part) != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "expected " << shown(part) << " in " << shown(text);
}

// The parts of `parts` that stand in `text`, or that it lacks.
inline std::vector<std::string> parts_in(const std::string& text,
                                         const std::vector<std::string>& parts, bool standing)
{
    std::vector<std::string> chosen;
    for (const std::string& part : parts) {
        if ((text.find(part) != std::string::npos) == standing) {
            chosen.push_back(part);
        }
    }
    return chosen;
}
inline std::vector<std::string> found(const std::string& text, const std::vector<std::string>& parts)
{
    return parts_in(text, parts, true);
}
inline std::vector<std::string> lacking(const std::string& text,
                                        const std::vector<std::string>& parts)
{
    return parts_in(text, parts, false);
}

} // namespace text
