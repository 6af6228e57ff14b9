// What the program writes, as each platform's text mode writes it: the
// report, and the line that names a report that cannot be written. Both
// sides use it; every test that expects these derives them from here.
#pragma once

#include <string>
#include <vector>

namespace expected {

// The report's lines: the number, then an empty line. A console shows each
// as a row.
inline const std::vector<std::string> report_lines{"16", ""};

// Each platform's line end, as its text mode writes "\n".
inline const std::string linux_line_end = "\n";
inline const std::string windows_line_end = "\r\n";

// `lines`, each ended with `line_end`.
inline std::string ended(const std::vector<std::string>& lines, const std::string& line_end)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + line_end;
    }
    return text;
}

inline const std::string linux_report = ended(report_lines, linux_line_end);
inline const std::string windows_report = ended(report_lines, windows_line_end);

// The report of the program built for the platform that runs the test, and
// that platform's line end.
#ifdef _WIN32
inline const std::string& report = windows_report;
inline const std::string& line_end = windows_line_end;
#else
inline const std::string& report = linux_report;
inline const std::string& line_end = linux_line_end;
#endif

// What the program writes on standard error where its report cannot be
// written: this, then, as perror writes it, ": ", the cause and a line end.
inline const std::string write_failure = "perimeter: cannot write the report";

inline std::string write_failure_line(const std::string& cause, const std::string& end)
{
    return write_failure + ": " + cause + end;
}

} // namespace expected
