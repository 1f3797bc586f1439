// The real mousetest binary in a pseudo-terminal, each figure beside a baseline taken in the
// same run on the same kind of pseudo-terminal: idle CPU of the main screen (against cat
// blocked in read), input-to-screen latency of a motion report (against the bytes echoed
// back through cat), and the bytes sent per cursor move (against a full repaint).
// MOUSETEST_BENCH_IDLE_S sets the idle window (default 10 s).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/pty_process.h"

namespace {

using namespace std::chrono;
using testing_support::PtyProcess;

std::string panel(int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "X  %3d  Y  %3d", x, y);
    return buf;
}

std::string motion_report(int col, int row) {
    return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}

// Share of one core the program uses while nothing happens, over the window.
double idle_cpu_percent(PtyProcess& p, seconds window) {
    std::uint64_t cpu0 = p.cpu_us();
    auto t0 = steady_clock::now();
    while (steady_clock::now() - t0 < window) p.pump(milliseconds(100));
    double wall_us = static_cast<double>(duration_cast<microseconds>(steady_clock::now() - t0).count());
    return 100.0 * static_cast<double>(p.cpu_us() - cpu0) / wall_us;
}

struct Percentiles {
    double p50_us, p99_us;
};
Percentiles percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))]; };
    return {at(0.50), at(0.99)};
}

bool main_screen_up(PtyProcess& p) {
    static const std::regex kPanel("X  [ 0-9]{3}  Y  [ 0-9]{3}");
    return p.wait_for([&] { return std::regex_match(p.screen().text(61, 13, 14), kPanel); }, seconds(30));
}

}  // namespace

int main(int argc, char** argv) {
    const char* idle_env = std::getenv("MOUSETEST_BENCH_IDLE_S");
    const seconds idle_window(idle_env ? std::atoi(idle_env) : 10);
    constexpr int kWarmUp = 20, kSamples = 500;

    // The built binary, or another program given on the command line.
    std::vector<std::string> program{MOUSETEST_BINARY};
    if (argc > 1) program.assign(argv + 1, argv + argc);
    PtyProcess mt(program, {});
    if (!main_screen_up(mt)) {
        std::fprintf(stderr, "pty_bench: the main screen did not come up; output so far:\n%s\n", mt.output().c_str());
        return 1;
    }
    mt.drain(milliseconds(200), seconds(5));

    // Idle CPU.
    double idle = idle_cpu_percent(mt, idle_window);
    double idle_cat = 0;
    {
        PtyProcess cat({"cat"}, {.raw = false, .answers = PtyProcess::Answers::kNone});
        cat.drain(milliseconds(200), seconds(2));
        idle_cat = idle_cpu_percent(cat, idle_window);
    }
    std::printf("idle CPU, main screen, %llds:        %6.3f %% of a core   (baseline cat blocked in read: %.3f %%)\n",
                static_cast<long long>(idle_window.count()), idle, idle_cat);

    // Latency and bytes per move: a motion report to the next cell, until the position panel
    // shows the new position; 8 ms apart, as a 125 Hz mouse reports.
    std::vector<double> lat;
    std::uint64_t move_bytes = 0;
    for (int i = 0; i < kWarmUp + kSamples; ++i) {
        int col = 10 + i % 40, row = 22;
        std::string want = panel((col - 1) * 8, (row - 1) * 8);
        std::uint64_t before = mt.bytes_read();
        auto t0 = steady_clock::now();
        mt.write(motion_report(col, row));
        if (!mt.wait_for([&] { return mt.screen().text(61, 13, 14) == want; }, seconds(5))) {
            std::fprintf(stderr, "pty_bench: no position %s on screen\n", want.c_str());
            return 1;
        }
        double us = static_cast<double>(duration_cast<nanoseconds>(steady_clock::now() - t0).count()) / 1000.0;
        mt.drain(milliseconds(8), seconds(1));
        if (i >= kWarmUp) {
            lat.push_back(us);
            move_bytes += mt.bytes_read() - before;
        }
    }
    std::vector<double> lat_cat;
    {
        PtyProcess cat({"cat"}, {.raw = true, .answers = PtyProcess::Answers::kNone});
        cat.drain(milliseconds(100), seconds(2));
        for (int i = 0; i < kWarmUp + kSamples; ++i) {
            std::string report = motion_report(10 + i % 40, 22);
            std::size_t want = cat.output().size() + report.size();
            auto t0 = steady_clock::now();
            cat.write(report);
            cat.wait_for([&] { return cat.output().size() >= want; }, seconds(5));
            double us = static_cast<double>(duration_cast<nanoseconds>(steady_clock::now() - t0).count()) / 1000.0;
            cat.drain(milliseconds(8), seconds(1));
            if (i >= kWarmUp) lat_cat.push_back(us);
        }
    }
    auto l = percentiles(lat), lc = percentiles(lat_cat);
    std::printf("input-to-screen latency, p50 / p99: %7.0f / %7.0f us   (baseline echo through cat: %.0f / %.0f us)\n",
                l.p50_us, l.p99_us, lc.p50_us, lc.p99_us);

    // A full repaint: the same size again with SIGWINCH.
    mt.drain(milliseconds(50), seconds(2));
    mt.resize(80, 25);
    std::size_t repaint = mt.drain(milliseconds(100), seconds(5));
    std::printf("bytes per cursor move:              %7.1f             (baseline full repaint: %zu bytes)\n",
                static_cast<double>(move_bytes) / kSamples, repaint);

    mt.stop();
    return 0;
}
