// The benchmark's same-work peer for --diagnose on the terminal: the least a program can do to
// diagnose a terminal's mouse live. It turns on any-event tracking with SGR reports, waits in
// poll, reads each arrival as it comes and stamps it with the clock (a terminal gives no time
// of its own), parses the SGR reports in it, keeps the count and a histogram of the intervals
// between motion reports (0.125 to 32 ms, in halves of an octave), and redraws a summary (the
// count, the median and mean interval, the rate) at most every 20 ms, in one write. q ends it.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

termios saved;

std::int64_t now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

void put(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

constexpr std::int64_t kPictureUs = 20'000;
constexpr int kBins = 16;  // 0.125 ms * 2^(i/2)

struct Figures {
    std::uint64_t reports = 0, intervals = 0;
    double sum_us = 0;
    std::array<std::uint64_t, kBins> bins{};
    std::int64_t last_us = -1;

    void motion(std::int64_t t_us) {
        ++reports;
        if (last_us >= 0) {
            const double gap = static_cast<double>(t_us - last_us);
            ++intervals;
            sum_us += gap;
            const int bin = gap <= 125 ? 0 : static_cast<int>(2 * std::log2(gap / 125.0));
            ++bins[static_cast<std::size_t>(bin < kBins ? bin : kBins - 1)];
        }
        last_us = t_us;
    }
    double median_us() const {
        std::uint64_t seen = 0;
        for (int i = 0; i < kBins; ++i) {
            seen += bins[static_cast<std::size_t>(i)];
            if (2 * seen >= intervals) return 125.0 * std::exp2(i / 2.0);
        }
        return 0;
    }
    std::string picture() const {
        char text[200];
        const double mean = intervals ? sum_us / static_cast<double>(intervals) : 0;
        std::snprintf(text, sizeof text, "\033[3;1Hreports %10llu  intervals %10llu\033[4;1Hmedian %8.3f ms  mean %8.3f ms"
                      "\033[5;1Hrate %8.1f /s",
                      static_cast<unsigned long long>(reports), static_cast<unsigned long long>(intervals),
                      median_us() / 1000, mean / 1000, mean > 0 ? 1e6 / mean : 0.0);
        return text;
    }
};

}  // namespace

int main() {
    tcgetattr(STDIN_FILENO, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    put("\033[?1003h\033[?1006h\033[2J\033[1;1Hdiagnose peer");

    Figures f;
    std::string pending;  // an incomplete report at the end of the last read
    std::int64_t next_picture_us = 0;
    bool changed = true;
    char buf[4096];
    for (bool done = false; !done;) {
        int timeout_ms = -1;
        if (changed) {
            const std::int64_t now = now_us();
            if (now >= next_picture_us) {
                put(f.picture());
                next_picture_us = now + kPictureUs;
                changed = false;
            } else {
                timeout_ms = static_cast<int>((next_picture_us - now + 999) / 1000);
            }
        }
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) continue;
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        const std::int64_t t = now_us();  // the arrival's stamp
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t at = 0;
        while (at < pending.size()) {
            if (pending[at] == 'q') {
                done = true;
                break;
            }
            if (pending.compare(at, 3, "\033[<") != 0) {
                if (pending.size() - at < 3 && pending[at] == '\033') break;  // may be a report's start
                ++at;
                continue;
            }
            const std::size_t end = pending.find_first_of("Mm", at + 3);
            if (end == std::string::npos) break;
            // The button field, then the position (only the motion bit of the first is kept).
            int b = 0;
            for (std::size_t i = at + 3; i < end && pending[i] >= '0' && pending[i] <= '9'; ++i) b = b * 10 + (pending[i] - '0');
            if (b & 32) f.motion(t);
            changed = true;
            at = end + 1;
        }
        pending.erase(0, at);
    }
    put("\033[?1006l\033[?1003l");
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
