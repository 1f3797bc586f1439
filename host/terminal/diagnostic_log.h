// The diagnostic log a bug report needs from a terminal we cannot try: what the terminal
// answered and what was chosen, every input chunk, timeouts, dropped frames, signals and the
// way out, one line each, stamped in microseconds. Off unless a file is named; never the
// terminal itself. It never holds or stops the program: written without blocking and without
// SIGPIPE, with a bounded backlog for a slow reader; a log that cannot be written is closed,
// and finish() says where it stopped and why.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace host::terminal {

class DiagnosticLog {
public:
    // Lines a reader that takes nothing may leave waiting before the log is given up.
    static constexpr std::size_t kBacklogLimitBytes = std::size_t{64} * 1024;
    // How long finish() waits for a slow reader to take what waits.
    static constexpr std::chrono::milliseconds kFinishWait{200};

    // Creates or truncates the file at path, without blocking; nullptr with the reason in
    // error. A terminal is refused (the log would be drawn over the screen it describes), and
    // so is a FIFO nobody reads yet (the program would wait for its reader).
    static std::unique_ptr<DiagnosticLog> open(const std::string& path, std::string& error);
    ~DiagnosticLog();
    DiagnosticLog(const DiagnosticLog&) = delete;
    DiagnosticLog& operator=(const DiagnosticLog&) = delete;

    // One line: the time since the log was opened, in seconds with microseconds, then text.
    // Nothing once the log has stopped.
    void write(std::string_view text);
    // Writes what waits (up to wait for a slow reader) and closes the log. Returns where and
    // why it stopped ("the log stopped at 1.234567 s: <reason>") or an empty string when it
    // was written whole; a second call returns the same.
    std::string finish(std::chrono::milliseconds wait = kFinishWait);

    // Bytes as text: printable ASCII as it is, the rest escaped (\e, \r, \n, \t, \\, \xNN).
    static std::string escaped(std::string_view bytes);

private:
    explicit DiagnosticLog(int fd);
    // Writes what the file takes now; gives the log up on an error or a backlog past its limit.
    void flush();
    void stop(std::uint64_t at_us, const std::string& reason);

    int fd_;
    std::uint64_t origin_us_;  // CLOCK_MONOTONIC when opened
    std::string backlog_;      // lines not yet taken, the first perhaps in part
    std::uint64_t last_us_ = 0;  // the stamp of the latest line
    bool finished_ = false;
    std::string stopped_;  // where and why it stopped, once it did
};

// One line to the log, when there is one.
inline void note(DiagnosticLog* log, std::string_view text) {
    if (log != nullptr) log->write(text);
}

}  // namespace host::terminal
