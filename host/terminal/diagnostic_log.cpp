// The log file: written line by line with write(2), so what was logged before a crash or a
// kill is in the file.
#include "host/terminal/diagnostic_log.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "host/interrupted_retry.h"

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

std::unique_ptr<DiagnosticLog> DiagnosticLog::open(const std::string& path, std::string& error) {
    // O_NOCTTY keeps a terminal named by mistake from becoming the controlling terminal before
    // isatty can refuse it below.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        error = "cannot write the log " + path + ": " + std::generic_category().message(errno);
        return nullptr;
    }
    if (isatty(fd) == 1) {
        ::close(fd);
        error = "the log " + path + " is a terminal: name a file";
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it. From here the log owns fd
    // and its destructor closes it.
    std::unique_ptr<DiagnosticLog> log(new DiagnosticLog(fd));
    log->write("log opened " + utc_now());
    return log;
}

DiagnosticLog::DiagnosticLog(int fd) : fd_(fd), origin_us_(monotonic_us()) {}

DiagnosticLog::~DiagnosticLog() { ::close(fd_); }

void DiagnosticLog::write(std::string_view text) {
    const std::uint64_t us = monotonic_us() - origin_us_;
    char stamp[32];
    // 1234567 us is stamped "     1.234567 ". Even the largest 64-bit count needs 22 characters,
    // so nothing is cut and n is the true length.
    const int n = std::snprintf(stamp, sizeof stamp, "%6llu.%06llu ", static_cast<unsigned long long>(us / 1'000'000),
                                static_cast<unsigned long long>(us % 1'000'000));
    std::string line(stamp, static_cast<std::size_t>(n));
    line += text;
    line += '\n';
    // A log that cannot be written is given up quietly: it must not stop the program.
    for (std::size_t done = 0; done < line.size();) {
        // A write may take only part of the line; done marks where the next one resumes.
        const ssize_t w = retry_interrupted([&] { return ::write(fd_, line.data() + done, line.size() - done); });
        // Only the rest of this line is lost: fd_ stays open and the next call tries again.
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
    }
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
