// The log file: written line by line with write(2), so what was logged before a crash or a
// kill is in the file (a regular file takes every line at once; only a pipe's slow reader
// leaves lines waiting).
#include "host/terminal/diagnostic_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "host/interrupted_retry.h"
#include "host/printable_name.h"
#include "host/terminal/wait_set.h"
#include "host/write_without_sigpipe.h"

namespace host::terminal {

namespace {

// Counts from a clock that setting the system time does not move, so differences between stamps
// stay true. Nanoseconds are cut to whole microseconds: 2 s and 345678 ns give 2000345.
std::uint64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(ts.tv_nsec) / 1000;
}

std::string utc_now() {
    const time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

}  // namespace

std::string seconds(std::uint64_t us) {
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(us / 1'000'000),
                  static_cast<unsigned long long>(us % 1'000'000));
    return text;
}

std::unique_ptr<DiagnosticLog> DiagnosticLog::open(const std::string& path, std::string& error) {
    // Non-blocking: a FIFO with no reader fails at once instead of holding the start.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        const int e = errno;
        const char* hint = fifo_hint(e);
        error = "cannot write the log " + printable_name(path) + ": " + (hint != nullptr ? hint : std::generic_category().message(e));
        return nullptr;
    }
    if (isatty(fd) == 1) {
        ::close(fd);
        error = "the log " + printable_name(path) + " is a terminal: name a file";
        return nullptr;
    }
    std::unique_ptr<DiagnosticLog> log(new DiagnosticLog(fd));
    log->write("log opened " + utc_now());
    return log;
}

DiagnosticLog::DiagnosticLog(int fd) : fd_(fd), origin_us_(monotonic_us()) {}

DiagnosticLog::~DiagnosticLog() { finish(); }

void DiagnosticLog::write(std::string_view text) {
    if (fd_ < 0) return;
    const std::uint64_t us = monotonic_us() - origin_us_;
    last_us_ = us;
    char stamp[32];
    const int n = std::snprintf(stamp, sizeof stamp, "%6llu.%06llu ", static_cast<unsigned long long>(us / 1'000'000),
                                static_cast<unsigned long long>(us % 1'000'000));
    backlog_.append(stamp, static_cast<std::size_t>(n));
    backlog_ += text;
    backlog_ += '\n';
    flush();
}

void DiagnosticLog::flush() {
    std::size_t done = 0;
    while (fd_ >= 0 && done < backlog_.size()) {
        const ssize_t w = write_without_sigpipe(fd_, backlog_.data() + done, backlog_.size() - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        const int e = w < 0 ? errno : EIO;
        if (!not_ready(e)) stop(last_us_, e == EPIPE ? "its reader went away" : std::generic_category().message(e));
        else if (backlog_.size() - done > kBacklogLimitBytes) stop(last_us_, "its reader did not take it");
        break;
    }
    if (fd_ >= 0) backlog_.erase(0, done);
}

void DiagnosticLog::stop(std::uint64_t at_us, const std::string& reason) {
    // A log that cannot be written is closed and the program runs on; where and why it stopped
    // is kept for finish(), whose line the entry point writes at the end.
    ::close(fd_);
    fd_ = -1;
    backlog_.clear();
    stopped_ = "the log stopped at " + seconds(at_us) + " s: " + reason;
}

std::string DiagnosticLog::finish(std::chrono::milliseconds wait) {
    if (finished_) return stopped_;
    finished_ = true;
    const auto give_up = std::chrono::steady_clock::now() + wait;
    flush();
    while (fd_ >= 0 && !backlog_.empty()) {
        if (std::chrono::steady_clock::now() >= give_up) {
            stop(last_us_, "its reader did not take it");
            break;
        }
        if (WaitSet{.room = fd_}.wait(give_up).failed) break;
        flush();
    }
    if (fd_ >= 0 && ::close(fd_) != 0 && stopped_.empty()) {
        // A file system may report a failed write only at close.
        stopped_ = "the log could not be closed: " + std::generic_category().message(errno);
    }
    fd_ = -1;
    return stopped_;
}

std::string DiagnosticLog::escaped(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and index outside kHex;
        // unsigned, 0x9B becomes \x9b.
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
            case 0x1B: out += "\\e"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            // Doubled, so a backslash in the input cannot be mistaken for the start of an escape.
            case '\\': out += "\\\\"; break;
            default:
                if (b >= 0x20 && b < 0x7F) {
                    out += c;
                } else {
                    out += "\\x";
                    out += kHex[b >> 4];
                    out += kHex[b & 15];
                }
        }
    }
    return out;
}

}  // namespace host::terminal
