// mousetest --diagnose in a pseudo-terminal, each figure beside a peer measured in the same run:
// - idle (CPU and wakeups a second) against cat blocked in read;
// - the terminal's mouse: motion streams of 1,000 and 8,000 reports a second (CPU, wakeups a
//   report) against a same-work peer (diagnose_peer: each arrival read and stamped, SGR
//   parsed, an interval histogram, a summary redrawn at most every 20 ms) and the program's
//   own Report Rate screen, given the same stream in turn;
// - a recording of 8,000 reports a second replayed (reports stamped by their source, as a
//   device's are) against the Report Rate screen on the same replay, run side by side.
// MOUSETEST_BENCH_IDLE_S sets the idle window (default 10 s), MOUSETEST_BENCH_STREAM_S the
// terminal's streams (default 2 s), MOUSETEST_BENCH_ROUNDS how many times the three take turns
// under each of them (default 5; each figure the median).
#include <linux/input.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/input_records.h"

namespace {

using namespace std::chrono;
using testing_support::process_context_switches;
using testing_support::process_cpu_us;
using testing_support::PtyProcess;

std::string motion_report(int col, int row) {
    return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}

struct Rates {
    double cpu_percent = 0, wakeups_per_s = 0, wakeups_per_report = 0;
};

// The process's CPU and context switches over the window, its terminal read meanwhile.
template <typename Work>
Rates measure(PtyProcess& p, Work work, int reports) {
    const std::uint64_t cpu0 = p.cpu_us(), sw0 = process_context_switches(p.pid());
    const auto t0 = steady_clock::now();
    work();
    const double wall_us = static_cast<double>(duration_cast<microseconds>(steady_clock::now() - t0).count());
    Rates r;
    const auto switches = static_cast<double>(process_context_switches(p.pid()) - sw0);
    r.cpu_percent = 100.0 * static_cast<double>(p.cpu_us() - cpu0) / wall_us;
    r.wakeups_per_s = 1e6 * switches / wall_us;
    if (reports > 0) r.wakeups_per_report = switches / reports;
    return r;
}

// Each figure the median of the windows'.
Rates median_of(const std::vector<Rates>& windows) {
    const auto median = [&](double Rates::*field) {
        std::vector<double> v;
        for (const Rates& w : windows) v.push_back(w.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(&Rates::cpu_percent), median(&Rates::wakeups_per_s), median(&Rates::wakeups_per_report)};
}

void idle(const std::vector<PtyProcess*>& ptys, seconds window) {
    const auto end = steady_clock::now() + window;
    while (steady_clock::now() < end) {
        for (PtyProcess* p : ptys) p->pump(microseconds(0));
        std::this_thread::sleep_for(milliseconds(100));
    }
}

// Motion to and fro, each report in a write of its own at its time, as a terminal passes them.
void send_motion(PtyProcess& p, int rate, int count) {
    const auto period = duration_cast<steady_clock::duration>(seconds(1)) / rate;
    const auto t0 = steady_clock::now();
    for (int k = 0; k < count; ++k) {
        std::this_thread::sleep_until(t0 + period * k);
        p.write(motion_report(40 + k % 2, 12));
        p.pump(microseconds(0));
    }
    p.drain(milliseconds(100), seconds(5));
}

int int_from_env(const char* name, int fallback) {
    const char* v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}
seconds seconds_from_env(const char* name, int fallback) { return seconds(int_from_env(name, fallback)); }

bool report_rate_up(const PtyProcess& p) { return p.screen().text(14, 21, 26) == "Reports Rate In One Second"; }

constexpr auto kReplayStreamStart = milliseconds(5000);
constexpr int kReplayReports = 16'000;  // 2 s at 8,000 a second

// A recording that opens the program's Report Rate test (from the centre, where replay starts,
// to its entry, and a click) and then moves to and fro at 8,000 reports a second for 2 s.
void write_replay(const std::string& path) {
    std::vector<input_event> r;
    const auto add = [&](std::int64_t t_us, std::uint16_t type, std::uint16_t code, std::int32_t value) {
        r.push_back(testing_support::ev(t_us, type, code, value));
    };
    add(0, EV_SYN, SYN_REPORT, 0);
    add(4'000'000, EV_REL, REL_X, -8);
    add(4'000'000, EV_REL, REL_Y, -24);
    add(4'000'000, EV_SYN, SYN_REPORT, 0);
    add(4'100'000, EV_KEY, BTN_LEFT, 1);
    add(4'100'000, EV_SYN, SYN_REPORT, 0);
    add(4'200'000, EV_KEY, BTN_LEFT, 0);
    add(4'200'000, EV_SYN, SYN_REPORT, 0);
    const std::int64_t start_us = duration_cast<microseconds>(kReplayStreamStart).count();
    for (int k = 0; k < kReplayReports; ++k) {
        add(start_us + k * 125, EV_REL, REL_X, k % 2 ? -8 : 8);
        add(start_us + k * 125, EV_SYN, SYN_REPORT, 0);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size() * sizeof(input_event)));
}

}  // namespace

// Ends both runs: q leaves the view; the program leaves its test with a key, then the menu.
void leave(PtyProcess& diag, PtyProcess& program) {
    diag.write("q");
    program.write("x");
    program.drain(milliseconds(200), seconds(2));
    program.write("q");
    diag.wait_exit(seconds(5));
    program.wait_exit(seconds(5));
}

int main() {
    const seconds idle_window = seconds_from_env("MOUSETEST_BENCH_IDLE_S", 10);
    const seconds stream_window = seconds_from_env("MOUSETEST_BENCH_STREAM_S", 2);
    const int rounds = int_from_env("MOUSETEST_BENCH_ROUNDS", 5);

    PtyProcess diag({MOUSETEST_BINARY, "--diagnose"}, {});
    if (!diag.wait_for([&] { return diag.screen().text(1, 1, 20) == " mousetest diagnosis"; }, seconds(10))) {
        std::fprintf(stderr, "diagnose_bench: the view did not come up\n%s", diag.screen().dump().c_str());
        return 1;
    }
    PtyProcess cat({"cat"}, {});
    diag.drain(milliseconds(300), seconds(2));
    Rates d{}, c{};
    {
        const std::uint64_t dc = diag.cpu_us(), ds = process_context_switches(diag.pid());
        const std::uint64_t cc = cat.cpu_us(), cs = process_context_switches(cat.pid());
        const auto t0 = steady_clock::now();
        idle({&diag, &cat}, idle_window);
        const double wall_us = static_cast<double>(duration_cast<microseconds>(steady_clock::now() - t0).count());
        d.cpu_percent = 100.0 * static_cast<double>(diag.cpu_us() - dc) / wall_us;
        d.wakeups_per_s = 1e6 * static_cast<double>(process_context_switches(diag.pid()) - ds) / wall_us;
        c.cpu_percent = 100.0 * static_cast<double>(cat.cpu_us() - cc) / wall_us;
        c.wakeups_per_s = 1e6 * static_cast<double>(process_context_switches(cat.pid()) - cs) / wall_us;
    }
    std::printf("--diagnose idle, %llds:        %6.3f %% of a core, %6.2f wakeups/s   (cat in read, same run: %.3f %%, %.2f/s)\n",
                static_cast<long long>(idle_window.count()), d.cpu_percent, d.wakeups_per_s, c.cpu_percent, c.wakeups_per_s);

    // The program's Report Rate screen, its peer under a stream.
    PtyProcess program({MOUSETEST_BINARY}, {});
    static const std::regex kPanel("X  [ 0-9]{3}  Y  [ 0-9]{3}");
    if (!program.wait_for([&] { return std::regex_match(program.screen().text(61, 13, 14), kPanel); }, seconds(30))) {
        std::fprintf(stderr, "diagnose_bench: the program's main screen did not come up\n");
        return 1;
    }
    program.write(motion_report(40, 12));
    program.drain(milliseconds(50), seconds(2));
    program.write("\x1b[<0;40;12M");
    if (!program.wait_for([&] { return report_rate_up(program); }, seconds(10))) {
        std::fprintf(stderr, "diagnose_bench: the Report Rate screen did not come up\n");
        return 1;
    }
    program.write("\x1b[<0;40;12m");
    program.drain(milliseconds(300), seconds(2));

    PtyProcess peer({DIAGNOSE_PEER}, {.answers = PtyProcess::Answers::kNone});
    if (!peer.wait_for([&] { return peer.screen().text(1, 1, 13) == "diagnose peer"; }, seconds(10))) {
        std::fprintf(stderr, "diagnose_bench: the peer did not start\n");
        return 1;
    }
    for (const int rate : {1000, 8000}) {
        const int n = rate * static_cast<int>(stream_window.count());
        // One window swings by a third, for the peer as much as for the view: the three take
        // turns, each first in a round of its own, and each figure is the median.
        std::vector<Rates> dvs, pes, prs;
        for (int round = 0; round < rounds; ++round) {
            const auto dv = [&] { dvs.push_back(measure(diag, [&] { send_motion(diag, rate, n); }, n)); };
            const auto pe = [&] { pes.push_back(measure(peer, [&] { send_motion(peer, rate, n); }, n)); };
            const auto pr = [&] { prs.push_back(measure(program, [&] { send_motion(program, rate, n); }, n)); };
            switch (round % 3) {
                case 0: dv(), pe(), pr(); break;
                case 1: pe(), pr(), dv(); break;
                default: pr(), dv(), pe(); break;
            }
        }
        const Rates dv = median_of(dvs), pe = median_of(pes), pr = median_of(prs);
        // The terminal's: the typical rate (row 8); it claims no polling rate.
        std::string shown = diag.screen().text(9, 8, 8);
        shown.erase(0, shown.find_first_not_of(' '));
        std::printf("--diagnose, %5d reports/s, %llds%s: CPU %5.2f %%, %.2f wakeups/report, rate shown %s   "
                    "(same-work peer, same stream: CPU %.2f %%, %.2f wakeups/report, %.2fx; "
                    "Report Rate screen: CPU %.2f %%, %.2f wakeups/report)\n",
                    rate, static_cast<long long>(stream_window.count()),
                    rounds > 1 ? (", median of " + std::to_string(rounds) + " in turn").c_str() : "", dv.cpu_percent,
                    dv.wakeups_per_report, shown.c_str(), pe.cpu_percent, pe.wakeups_per_report,
                    dv.cpu_percent / pe.cpu_percent, pr.cpu_percent, pr.wakeups_per_report);
        diag.write("r");
    }
    peer.write("q");
    peer.wait_exit(seconds(5));

    // The replay, both programs started together; measured over the stream's middle.
    {
        testing_support::TempDir dir;
        const std::string file = (dir.path() / "stream.rec").string();
        write_replay(file);
        const auto t0 = steady_clock::now();
        PtyProcess rd({MOUSETEST_BINARY, "--diagnose", "--mouse", file}, {});
        PtyProcess rp({MOUSETEST_BINARY, "--mouse", file}, {});
        const auto pump_until = [&](steady_clock::time_point end) {
            while (steady_clock::now() < end) {
                rd.pump(microseconds(0));
                rp.pump(microseconds(0));
                std::this_thread::sleep_for(milliseconds(20));
            }
        };
        pump_until(t0 + kReplayStreamStart + milliseconds(200));
        const bool up = report_rate_up(rp);
        const std::uint64_t dc = rd.cpu_us(), ds = process_context_switches(rd.pid());
        const std::uint64_t pc = rp.cpu_us(), ps = process_context_switches(rp.pid());
        const auto m0 = steady_clock::now();
        pump_until(t0 + kReplayStreamStart + milliseconds(1800));
        const double wall_us = static_cast<double>(duration_cast<microseconds>(steady_clock::now() - m0).count());
        const double reports = wall_us / 125.0;
        pump_until(t0 + kReplayStreamStart + milliseconds(2500));
        // A replay's polling rate (row 2).
        std::string shown = rd.screen().text(15, 2, 8);
        shown.erase(0, shown.find_first_not_of(' '));
        std::printf("--diagnose, a replay at 8000 reports/s: CPU %5.2f %%, %.2f wakeups/report, rate shown %s   "
                    "(Report Rate screen on the same replay%s: CPU %.2f %%, %.2f wakeups/report)\n",
                    100.0 * static_cast<double>(rd.cpu_us() - dc) / wall_us,
                    static_cast<double>(process_context_switches(rd.pid()) - ds) / reports, shown.c_str(),
                    up ? "" : " (its screen did not come up)", 100.0 * static_cast<double>(rp.cpu_us() - pc) / wall_us,
                    static_cast<double>(process_context_switches(rp.pid()) - ps) / reports);
        leave(rd, rp);
    }

    leave(diag, program);
    return 0;
}
