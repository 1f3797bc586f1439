// The diagnostic log a bug report needs from a terminal we cannot try: what the terminal
// answered and what was chosen, every input chunk, timeouts, dropped frames, signals and the
// way out, one line each, stamped in microseconds. Off unless a file is named; never the
// terminal itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host::terminal {

class DiagnosticLog {
public:
    // Creates or truncates the file at path; nullptr with the reason in error. A terminal is
    // refused: the log would be drawn over the screen it describes.
    static std::unique_ptr<DiagnosticLog> open(const std::string& path, std::string& error);
    ~DiagnosticLog();
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // One line: the time since the log was opened, in seconds with microseconds, then text.
    void write(std::string_view text);

    // Bytes as text: printable ASCII as it is, the rest escaped (\e, \r, \n, \t, \\, \xNN).
    static std::string escaped(std::string_view bytes);

private:
    explicit DiagnosticLog(int fd);
    int fd_;
    std::uint64_t origin_us_;  // CLOCK_MONOTONIC when opened
};

// One line to the log, when there is one.
inline void note(DiagnosticLog* log, std::string_view text) {
    if (log != nullptr) log->write(text);
}

}  // namespace host::terminal
