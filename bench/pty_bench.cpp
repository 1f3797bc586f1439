// The real mousetest binary in a pseudo-terminal that answers its start-up queries as xterm
// does, each figure beside peers or a baseline taken in the same run on the same kind of
// pseudo-terminal:
// - exec to the splash and to the main screen, with the queries answered and with a
//   terminal that answers nothing;
// - idle on the main screen: CPU and wakeups a second (context switches), against cat
//   blocked in read, and vim and tmux idling where they are installed;
// - the Report Rate screen with a still mouse, against the main screen;
// - input-to-screen latency of a motion report after a quiet spell, against the bytes echoed
//   through cat (the two take turns, each measured first in every other round);
// - bytes per cursor move, against a full repaint;
// - the Report Rate figure for reports sent at 125, 1,000 and 8,000 a second;
// - motion streams of 125, 1,000 and 8,000 reports a second: CPU, wakeups per report, terminal
//   writes and bytes a second, and system calls per report (a perf event count, or strace
//   where perf events are not allowed), against a minimal drawer that draws the same cursor
//   cell and position text in one write per read, and the same drawer writing once a report
//   (at 125 a second the three take turns five times and each figure is the median);
// - the lag while motion streams at 997 and 7,993 reports a second (rates that drift against
//   the frame grid, so reports come at every phase of it): from each report's write to the
//   screen showing its position (or a later one), against both drawers;
// - the end of a burst: from a burst's last report to the screen showing its position, over
//   many bursts whose lengths spread over one frame slot, against both drawers;
// - the cost of recording: CPU at 8,000 reports a second with --record, against the same
//   stream without it.
// MOUSETEST_BENCH_IDLE_S sets the idle windows (default 10 s), MOUSETEST_BENCH_STREAM_S the
// streams (default 2 s). Another binary to measure can be given on the command line.
#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/pty_process.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using namespace std::chrono;
using testing_support::process_context_switches;
using testing_support::process_cpu_us;
using testing_support::PtyProcess;
using testing_support::TempDir;

std::string panel(int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "X  %3d  Y  %3d", x, y);
    return buf;
}

std::string motion_report(int col, int row) {
    return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}

bool on_path(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Counters of a process (and the processes that serve it, such as tmux's server).
struct Sample {
    std::uint64_t cpu_us = 0, switches = 0;
    steady_clock::time_point at;
};
Sample sample(const std::vector<pid_t>& pids) {
    Sample s;
    for (pid_t p : pids) {
        s.cpu_us += process_cpu_us(p);
        s.switches += process_context_switches(p);
    }
    s.at = steady_clock::now();
    return s;
}

struct Rates {
    double cpu_percent, wakeups_per_s;
};
Rates rates(const Sample& a, const Sample& b) {
    const double wall_us = static_cast<double>(duration_cast<microseconds>(b.at - a.at).count());
    return {100.0 * static_cast<double>(b.cpu_us - a.cpu_us) / wall_us,
            1e6 * static_cast<double>(b.switches - a.switches) / wall_us};
}

// Reads every terminal's output for the window, so no program blocks on a full terminal.
void pump_all(const std::vector<PtyProcess*>& ptys, seconds window) {
    const auto end = steady_clock::now() + window;
    while (steady_clock::now() < end) {
        for (PtyProcess* p : ptys) p->pump(microseconds(0));
        std::this_thread::sleep_for(milliseconds(100));
    }
}

// An idling peer: its terminal and the pids whose counters are its own.
struct Peer {
    std::string name;
    std::unique_ptr<PtyProcess> pty;
    std::vector<pid_t> pids;
    std::string cleanup;  // a shell command run when done
};

std::optional<Peer> start_vim() {
    const std::string vim = on_path("vim") ? "vim" : on_path("vim.tiny") ? "vim.tiny" : "";
    if (vim.empty()) {
        std::printf("  (vim not installed: its idle figures are skipped)\n");
        return std::nullopt;
    }
    Peer p{vim + " (mouse on)", std::make_unique<PtyProcess>(std::vector<std::string>{vim, "-u", "NONE", "-N", "-n", "-c", "set mouse=a"},
                                                             PtyProcess::Options{}), {}, ""};
    p.pty->drain(milliseconds(300), seconds(5));
    p.pids = {p.pty->pid()};
    return p;
}

std::optional<Peer> start_tmux(const TempDir& dir) {
    if (!on_path("tmux")) {
        std::printf("  (tmux not installed: its idle figures are skipped)\n");
        return std::nullopt;
    }
    const std::string socket = (dir.path() / "tmux.sock").string();
    Peer p{"tmux", std::make_unique<PtyProcess>(std::vector<std::string>{"tmux", "-S", socket, "-f", "/dev/null", "new-session", "cat"},
                                                PtyProcess::Options{}), {}, "tmux -S '" + socket + "' kill-server 2>/dev/null"};
    p.pty->drain(milliseconds(300), seconds(5));
    // The client runs in the terminal; the server, which does the work, runs detached.
    const int server = std::atoi(shell_output("tmux -S '" + socket + "' display-message -p '#{pid}' 2>/dev/null").c_str());
    p.pids = {p.pty->pid()};
    if (server > 0) p.pids.push_back(server);
    p.name = server > 0 ? "tmux (client + server)" : "tmux (client only)";
    return p;
}

bool panel_shows(const PtyProcess& p, const std::string& text) { return p.screen().text(61, 13, 14) == text; }

bool main_screen_up(PtyProcess& p) {
    static const std::regex kPanel("X  [ 0-9]{3}  Y  [ 0-9]{3}");
    return p.wait_for([&] { return std::regex_match(p.screen().text(61, 13, 14), kPanel); }, seconds(30));
}

bool report_rate_up(const PtyProcess& p) { return p.screen().text(14, 21, 26) == "Reports Rate In One Second"; }

// A click on the Report Rate entry, held until its test is up; false when it did not come up.
bool open_report_rate(PtyProcess& p) {
    p.write(motion_report(40, 12));
    p.drain(milliseconds(50), seconds(2));
    p.write("\x1b[<0;40;12M");
    const bool up = p.wait_for([&] { return report_rate_up(p); }, seconds(10));
    p.write("\x1b[<0;40;12m");
    return up;
}

// Any key ends the test.
void close_report_rate(PtyProcess& p) {
    p.write("x");
    p.wait_for([&] { return !report_rate_up(p); }, seconds(10));
    p.drain(milliseconds(200), seconds(2));
}

bool splash_up(const PtyProcess& p) { return p.screen().dump().find("MOUSE TEST PROGRAM") != std::string::npos; }

// Milliseconds from exec to the splash on the screen and to the main screen, the medians of
// a few starts.
struct StartUp {
    double splash_ms = -1, main_ms = -1;
};
StartUp start_up(const std::vector<std::string>& program, PtyProcess::Answers answers) {
    std::vector<double> splash, main;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = steady_clock::now();
        auto ms = [&] { return static_cast<double>(duration_cast<microseconds>(steady_clock::now() - t0).count()) / 1000.0; };
        PtyProcess p(program, {.answers = answers});
        if (!p.wait_for([&] { return splash_up(p); }, seconds(10))) return {};
        splash.push_back(ms());
        if (!main_screen_up(p)) return {};
        main.push_back(ms());
    }
    std::sort(splash.begin(), splash.end());
    std::sort(main.begin(), main.end());
    return {splash[splash.size() / 2], main[main.size() / 2]};
}

struct Percentiles {
    double p50_us, p99_us;
};
Percentiles percentiles(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1))]; };
    return {at(0.50), at(0.99)};
}

// Write system calls (syscw) and bytes written (wchar) so far.
std::pair<std::uint64_t, std::uint64_t> io_counts(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::uint64_t syscw = 0, wchar = 0;
    for (std::string line; std::getline(io, line);) {
        if (line.rfind("syscw:", 0) == 0) syscw = std::stoull(line.substr(6));
        if (line.rfind("wchar:", 0) == 0) wchar = std::stoull(line.substr(6));
    }
    return {syscw, wchar};
}

// Counts the system calls a process enters (the raw_syscalls:sys_enter tracepoint, counted
// by the kernel at no cost to the process), where this machine lets perf events be read.
class SyscallCounter {
public:
    explicit SyscallCounter(pid_t pid) {
        std::uint64_t id = 0;
        for (const char* dir : {"/sys/kernel/tracing", "/sys/kernel/debug/tracing"}) {
            std::ifstream f(std::string(dir) + "/events/raw_syscalls/sys_enter/id");
            if (f >> id) break;
        }
        if (id == 0) return;
        perf_event_attr attr{};
        attr.type = PERF_TYPE_TRACEPOINT;
        attr.size = sizeof attr;
        attr.config = id;
        attr.inherit = 1;
        fd_ = static_cast<int>(syscall(SYS_perf_event_open, &attr, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
    }
    ~SyscallCounter() {
        if (fd_ >= 0) close(fd_);
    }
    SyscallCounter(const SyscallCounter&) = delete;
    SyscallCounter& operator=(const SyscallCounter&) = delete;
    bool works() const { return fd_ >= 0; }
    std::uint64_t count() const {
        std::uint64_t n = 0;
        return fd_ >= 0 && ::read(fd_, &n, sizeof n) == sizeof n ? n : 0;
    }

private:
    int fd_ = -1;
};

struct StreamFigures {
    bool ok = false;
    int reports = 0;
    double cpu_percent = 0, writes_per_s = 0, bytes_per_s = 0, wakeups_per_report = 0;
    double syscalls_per_report = -1;  // -1: not counted
};

// count motion reports at rate a second, report k to cell(k), each in a write of its own at its
// time, as a terminal passes on pointer motion; what the program draws meanwhile is read.
template <typename Cell>
void send_motion(PtyProcess& p, int rate, int count, Cell cell) {
    const auto period = duration_cast<steady_clock::duration>(seconds(1)) / rate;
    const auto t0 = steady_clock::now();
    for (int k = 0; k < count; ++k) {
        std::this_thread::sleep_until(t0 + period * k);
        const auto [col, row] = cell(k);
        p.write(motion_report(col, row));
        p.pump(microseconds(0));
    }
}

// Motion reports at rate a second for the duration, each to the next cell; ends when the
// screen shows the last position.
StreamFigures stream(PtyProcess& p, int rate, seconds duration) {
    StreamFigures f;
    auto cell = [](int k) { return std::pair{10 + k % 40, 5 + (k / 40) % 15}; };
    p.drain(milliseconds(50), seconds(2));
    const SyscallCounter syscalls(p.pid());
    const std::uint64_t calls0 = syscalls.count();
    const auto [w0, b0] = io_counts(p.pid());
    const std::uint64_t cpu0 = p.cpu_us(), switches0 = process_context_switches(p.pid());
    const auto t0 = steady_clock::now();
    const int k = rate * static_cast<int>(duration.count());
    send_motion(p, rate, k, cell);
    // The panel's text is worked out before the wait: clang before 16 cannot capture a
    // structured binding in a lambda.
    const auto [col, row] = cell(std::max(k - 1, 0));
    const std::string last = panel((col - 1) * 8, (row - 1) * 8);
    f.ok = p.wait_for([&] { return panel_shows(p, last); }, seconds(10));
    const double wall_us = static_cast<double>(duration_cast<microseconds>(steady_clock::now() - t0).count());
    const auto [w1, b1] = io_counts(p.pid());
    f.reports = k;
    if (k > 0) f.wakeups_per_report = static_cast<double>(process_context_switches(p.pid()) - switches0) / k;
    f.cpu_percent = 100.0 * static_cast<double>(p.cpu_us() - cpu0) / wall_us;
    f.writes_per_s = 1e6 * static_cast<double>(w1 - w0) / wall_us;
    f.bytes_per_s = 1e6 * static_cast<double>(b1 - b0) / wall_us;
    if (syscalls.works() && k > 0) f.syscalls_per_report = static_cast<double>(syscalls.count() - calls0) / k;
    return f;
}

// Each figure the median of the windows' (ok when every window ended on its last position).
StreamFigures median_of(const std::vector<StreamFigures>& windows) {
    auto median = [&](double StreamFigures::*field) {
        std::vector<double> v;
        for (const StreamFigures& w : windows) v.push_back(w.*field);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    StreamFigures f = windows.front();
    f.ok = std::all_of(windows.begin(), windows.end(), [](const StreamFigures& w) { return w.ok; });
    f.cpu_percent = median(&StreamFigures::cpu_percent);
    f.writes_per_s = median(&StreamFigures::writes_per_s);
    f.bytes_per_s = median(&StreamFigures::bytes_per_s);
    f.wakeups_per_report = median(&StreamFigures::wakeups_per_report);
    f.syscalls_per_report = median(&StreamFigures::syscalls_per_report);
    return f;
}

// Where perf events cannot be read: system calls per report over a stream, counted by strace
// attached for that stream only (tracing slows the program, and the program then finds more
// reports in each read, so this count is the lower one).
double syscalls_per_report(PtyProcess& p, int rate, seconds duration, const TempDir& dir) {
    const std::string out = (dir.path() / ("strace-" + std::to_string(p.pid()))).string();
    const std::string pid = std::to_string(p.pid());
    std::vector<std::string> argv{"strace", "-f", "-c", "-o", out, "-p", pid};
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t tracer = -1;
    const int spawned = posix_spawnp(&tracer, "strace", &actions, nullptr, a.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    // Attached once the program's status names a tracer.
    bool attached = false;
    for (int i = 0; i < 500 && !attached; ++i) {
        std::ifstream status("/proc/" + pid + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("TracerPid:", 0) == 0) attached = std::atoi(line.c_str() + 10) != 0;
        }
        if (!attached) std::this_thread::sleep_for(milliseconds(10));
    }
    StreamFigures f;
    if (attached) f = stream(p, rate, duration);
    kill(tracer, SIGINT);
    waitpid(tracer, nullptr, 0);
    if (!f.ok || f.reports == 0) return -1;
    std::ifstream summary(out);
    for (std::string line; std::getline(summary, line);) {
        std::stringstream fields(line);
        std::vector<std::string> v;
        for (std::string w; fields >> w;) v.push_back(w);
        if (v.size() >= 5 && v.back() == "total") return std::stod(v[3]) / f.reports;
    }
    return -1;
}

// Report k of a lag run goes to cell k of a cycle of 600 cells, so a position on the screen
// names the latest report sent to it.
constexpr int kLagCycle = 600;
std::pair<int, int> lag_cell(int k) { return {10 + k % 40, 5 + (k / 40) % 15}; }

// Motion reports written at the offsets given (from the start), each in a write of its own;
// between them the program's output is read as it comes. For each report, the microseconds
// from its write to the screen first showing its position or a later report's (-1 when the
// screen never did).
std::vector<double> lags(PtyProcess& p, const std::vector<steady_clock::duration>& offsets) {
    const int n = static_cast<int>(offsets.size());
    std::vector<steady_clock::time_point> sent(offsets.size());
    std::vector<double> lag_us(offsets.size(), -1);
    int shown = -1;  // the latest report whose position the screen has shown
    auto look = [&](int last_sent) {
        if (last_sent < 0) return;
        int x = -1, y = -1;
        if (std::sscanf(p.screen().text(61, 13, 14).c_str(), "X %d Y %d", &x, &y) != 2) return;
        const int col = x / 8 + 1, row = y / 8 + 1;
        if (col < 10 || col >= 50 || row < 5 || row >= 20) return;
        const int c = (row - 5) * 40 + (col - 10);
        const int j = last_sent - ((last_sent - c) % kLagCycle + kLagCycle) % kLagCycle;
        if (j <= shown) return;
        const auto now = steady_clock::now();
        for (int m = shown + 1; m <= j; ++m)
            lag_us[static_cast<std::size_t>(m)] =
                static_cast<double>(duration_cast<nanoseconds>(now - sent[static_cast<std::size_t>(m)]).count()) / 1000.0;
        shown = j;
    };
    p.drain(milliseconds(50), seconds(2));
    const auto t0 = steady_clock::now();
    for (int k = 0; k < n; ++k) {
        const auto due = t0 + offsets[static_cast<std::size_t>(k)];
        for (auto now = steady_clock::now(); now < due; now = steady_clock::now()) {
            p.pump(duration_cast<microseconds>(due - now));
            look(k - 1);
        }
        const auto [col, row] = lag_cell(k);
        sent[static_cast<std::size_t>(k)] = steady_clock::now();
        p.write(motion_report(col, row));
    }
    const auto give_up = steady_clock::now() + seconds(2);
    while (shown < n - 1 && steady_clock::now() < give_up) {
        p.pump(milliseconds(1));
        look(n - 1);
    }
    return lag_us;
}

// The lag while a stream of rate reports a second runs for the duration, the first tenth left
// out (the stream getting under way); p50 and p99, or -1 when a position never showed.
Percentiles stream_lag(PtyProcess& p, int rate, seconds duration) {
    const int n = rate * static_cast<int>(duration.count());
    const auto period = duration_cast<steady_clock::duration>(seconds(1)) / rate;
    std::vector<steady_clock::duration> offsets;
    for (int k = 0; k < n; ++k) offsets.push_back(period * k);
    const std::vector<double> all = lags(p, offsets);
    std::vector<double> kept(all.begin() + n / 10, all.end());
    if (std::find(kept.begin(), kept.end(), -1.0) != kept.end() || kept.empty()) return {-1, -1};
    return percentiles(kept);
}

// Bursts of motion at 8,000 reports a second, 45 ms apart from start to start, their lengths
// spread over one frame slot (40 to 71 reports, 5 to 8.9 ms), so their ends fall at every phase
// of the frame grid: for each burst, the lag of its last report, that is the time until the
// screen shows where the burst ended.
struct BurstEnd {
    Percentiles lag{-1, -1};
    double max_us = -1;
    int within = 0, bursts = 0;  // bursts shown within kBurstEndGoalUs
};
constexpr double kBurstEndGoalUs = 4500;
BurstEnd burst_end(PtyProcess& p, int bursts) {
    constexpr int kPerBurst = 40, kSpread = 32;  // 32 more reports at most: 4 ms, a frame slot
    std::vector<steady_clock::duration> offsets;
    std::vector<std::size_t> last;  // each burst's last report
    for (int b = 0; b < bursts; ++b) {
        const int reports = kPerBurst + b * kSpread / bursts;
        for (int i = 0; i < reports; ++i) offsets.push_back(milliseconds(45) * b + microseconds(125) * i);
        last.push_back(offsets.size() - 1);
    }
    const std::vector<double> all = lags(p, offsets);
    BurstEnd e;
    std::vector<double> ends;
    for (int b = 0; b < bursts; ++b) {
        const double us = all[last[static_cast<std::size_t>(b)]];
        if (us < 0) return {};
        ends.push_back(us);
        e.within += us <= kBurstEndGoalUs;
    }
    e.bursts = bursts;
    e.lag = percentiles(ends);
    e.max_us = *std::max_element(ends.begin(), ends.end());
    return e;
}

seconds seconds_from_env(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return seconds(v ? std::atoi(v) : fallback);
}

}  // namespace

int main(int argc, char** argv) {
    const seconds idle_window = seconds_from_env("MOUSETEST_BENCH_IDLE_S", 10);
    const seconds stream_window = seconds_from_env("MOUSETEST_BENCH_STREAM_S", 2);
    constexpr int kWarmUp = 20, kSamples = 500;
    TempDir dir;

    // The built binary, or another program given on the command line.
    std::vector<std::string> program{MOUSETEST_BINARY};
    if (argc > 1) program.assign(argv + 1, argv + argc);

    // Start-up.
    const StartUp answered = start_up(program, PtyProcess::Answers::kXterm);
    const StartUp silent = start_up(program, PtyProcess::Answers::kNone);
    std::printf("exec to splash, median of 5:        %7.1f ms answered   (a terminal that answers nothing: %.1f ms)\n",
                answered.splash_ms, silent.splash_ms);
    std::printf("exec to main screen, median of 5:   %7.1f ms answered   (a terminal that answers nothing: %.1f ms)\n",
                answered.main_ms, silent.main_ms);

    PtyProcess mt(program, {});
    if (!main_screen_up(mt)) {
        std::fprintf(stderr, "pty_bench: the main screen did not come up; output so far:\n%s\n", mt.output().c_str());
        return 1;
    }
    mt.drain(milliseconds(200), seconds(5));

    // Idle, side by side with the peers in the same window.
    std::vector<Peer> peers;
    peers.push_back({"cat in read", std::make_unique<PtyProcess>(std::vector<std::string>{"cat"},
                                                                 PtyProcess::Options{.answers = PtyProcess::Answers::kNone}),
                     {}, ""});
    peers.back().pids = {peers.back().pty->pid()};
    if (auto v = start_vim()) peers.push_back(std::move(*v));
    if (auto t = start_tmux(dir)) peers.push_back(std::move(*t));
    std::vector<PtyProcess*> ptys{&mt};
    std::vector<std::vector<pid_t>> pids{{mt.pid()}};
    for (auto& p : peers) {
        ptys.push_back(p.pty.get());
        pids.push_back(p.pids);
    }
    std::vector<Sample> before;
    for (auto& set : pids) before.push_back(sample(set));
    pump_all(ptys, idle_window);
    std::vector<Rates> idle;
    for (std::size_t i = 0; i < pids.size(); ++i) idle.push_back(rates(before[i], sample(pids[i])));
    std::printf("idle, main screen, %llds:             %6.3f %% of a core, %7.2f wakeups/s   (peers, same window:",
                static_cast<long long>(idle_window.count()), idle[0].cpu_percent, idle[0].wakeups_per_s);
    for (std::size_t i = 0; i < peers.size(); ++i)
        std::printf("%s %s %.3f %%, %.2f/s", i ? ";" : "", peers[i].name.c_str(), idle[i + 1].cpu_percent,
                    idle[i + 1].wakeups_per_s);
    std::printf(")\n");
    for (auto& p : peers) {
        if (!p.cleanup.empty()) std::system(p.cleanup.c_str());
    }
    peers.clear();

    // Latency and bytes per move: a motion report to the next cell, until the position panel
    // shows the new position; 8 ms apart, as a 125 Hz mouse reports. The same bytes echoed
    // through cat on a raw terminal are its baseline; the two take turns, each first in every
    // other round, so neither is always the one measured first after the harness's own sleep.
    std::vector<double> lat, lat_cat;
    std::uint64_t move_bytes = 0;
    PtyProcess cat({"cat"}, {.raw = true, .answers = PtyProcess::Answers::kNone});
    cat.drain(milliseconds(100), seconds(2));
    const auto us_since = [](steady_clock::time_point t0) {
        return static_cast<double>(duration_cast<nanoseconds>(steady_clock::now() - t0).count()) / 1000.0;
    };
    for (int i = 0; i < kWarmUp + kSamples; ++i) {
        const int col = 10 + i % 40, row = 22;
        const auto mousetest_sample = [&] {
            const std::string want = panel((col - 1) * 8, (row - 1) * 8);
            const std::uint64_t bytes0 = mt.bytes_read();
            const auto t0 = steady_clock::now();
            mt.write(motion_report(col, row));
            if (!mt.wait_for([&] { return panel_shows(mt, want); }, seconds(5))) return false;
            const double us = us_since(t0);
            if (i >= kWarmUp) {
                lat.push_back(us);
                move_bytes += mt.bytes_read() - bytes0;
            }
            return true;
        };
        const auto cat_sample = [&] {
            const std::string report = motion_report(col, row);
            const std::size_t want = cat.output().size() + report.size();
            const auto t0 = steady_clock::now();
            cat.write(report);
            cat.wait_for([&] { return cat.output().size() >= want; }, seconds(5));
            if (i >= kWarmUp) lat_cat.push_back(us_since(t0));
        };
        mt.drain(milliseconds(8), seconds(1));
        cat.drain(milliseconds(8), seconds(1));
        bool shown = true;
        if (i % 2 == 0) {
            shown = mousetest_sample();
            cat_sample();
        } else {
            cat_sample();
            shown = mousetest_sample();
        }
        if (!shown) {
            std::fprintf(stderr, "pty_bench: no position on screen for cell %d\n", col);
            return 1;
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

    // The Report Rate screen with a still mouse.
    if (open_report_rate(mt)) {
        mt.drain(milliseconds(200), seconds(2));
        const Sample a = sample({mt.pid()});
        pump_all({&mt}, idle_window);
        const Rates r = rates(a, sample({mt.pid()}));
        std::printf("Report Rate, mouse still, %llds:      %6.3f %% of a core, %7.2f wakeups/s   (main screen, same run: %.3f %%, %.2f/s)\n",
                    static_cast<long long>(idle_window.count()), r.cpu_percent, r.wakeups_per_s, idle[0].cpu_percent,
                    idle[0].wakeups_per_s);
        close_report_rate(mt);
    } else {
        std::printf("Report Rate: its screen did not come up; skipped\n");
    }

    // The Report Rate figure through the terminal, against the rate the reports were sent at:
    // motion to and fro in the test's box for a few seconds, then the figure it shows.
    std::printf("Report Rate figure, reports sent at / shown:");
    for (int rate : {125, 1000, 8000}) {
        if (!open_report_rate(mt)) {
            std::printf(" %d / (its screen did not come up)%s", rate, rate == 8000 ? "\n" : ";");
            continue;
        }
        send_motion(mt, rate, rate * 3, [](int k) { return std::pair{40 + k % 2, 12}; });
        mt.pump(milliseconds(20));
        std::string shown = mt.screen().text(27, 22, 5);
        shown.erase(shown.find_last_not_of(' ') + 1);
        std::printf(" %d / %s%s", rate, shown.c_str(), rate == 8000 ? "\n" : ";");
        close_report_rate(mt);
    }

    // Motion streams against the minimal drawers, in the same run.
    PtyProcess drawer({MINIMAL_DRAWER}, {.answers = PtyProcess::Answers::kNone});
    PtyProcess each({MINIMAL_DRAWER, "--each"}, {.answers = PtyProcess::Answers::kNone});
    for (PtyProcess* d : {&drawer, &each}) {
        if (!d->wait_for([&] { return panel_shows(*d, panel(0, 0)); }, seconds(10))) {
            std::fprintf(stderr, "pty_bench: the minimal drawer did not start\n");
            return 1;
        }
    }
    const bool perf = SyscallCounter(drawer.pid()).works(), strace = !perf && on_path("strace");
    if (!perf && strace) std::printf("  (no perf events here: system calls counted by strace in a pass of their own)\n");
    if (!perf && !strace) std::printf("  (no perf events and no strace here: system calls per report are skipped)\n");
    auto print_stream = [](const char* name, const StreamFigures& f) {
        std::printf("%sCPU %.2f %%, %.2f wakeups/report, %.0f writes/s, %.0f bytes/s", name, f.cpu_percent,
                    f.wakeups_per_report, f.writes_per_s, f.bytes_per_s);
        if (f.syscalls_per_report >= 0) std::printf(", %.2f syscalls/report", f.syscalls_per_report);
    };
    double cpu_8000 = -1;
    for (int rate : {125, 1000, 8000}) {
        // At 125 a second a report costs about as much as waking from sleep does, and one
        // window swings by a third: the three take turns, and each figure is the median.
        const int rounds = rate == 125 ? 5 : 1;
        std::vector<StreamFigures> ms, ds, es;
        for (int round = 0; round < rounds; ++round) {
            ms.push_back(stream(mt, rate, stream_window));
            ds.push_back(stream(drawer, rate, stream_window));
            es.push_back(stream(each, rate, stream_window));
        }
        StreamFigures m = median_of(ms), d = median_of(ds), e = median_of(es);
        if (!m.ok || !d.ok || !e.ok) std::printf("  (a stream did not end on its last position)\n");
        if (strace) {
            m.syscalls_per_report = syscalls_per_report(mt, rate, stream_window, dir);
            d.syscalls_per_report = syscalls_per_report(drawer, rate, stream_window, dir);
            e.syscalls_per_report = syscalls_per_report(each, rate, stream_window, dir);
        }
        if (rate == 8000) cpu_8000 = m.cpu_percent;
        std::printf("%5d reports/s, %llds%s: ", rate, static_cast<long long>(stream_window.count()),
                    rounds > 1 ? (", median of " + std::to_string(rounds) + " in turn").c_str() : "");
        print_stream("", m);
        print_stream("   (minimal drawer, a write per read: ", d);
        print_stream("; a write per report: ", e);
        std::printf("; CPU %.2fx / %.2fx of theirs)\n", m.cpu_percent / d.cpu_percent, m.cpu_percent / e.cpu_percent);
    }

    // The lag while motion streams, against the drawers: at rates that drift slightly against
    // the frame grid, so the reports come at every phase of it.
    for (int rate : {997, 7993}) {
        const Percentiles m = stream_lag(mt, rate, stream_window), d = stream_lag(drawer, rate, stream_window),
                          e = stream_lag(each, rate, stream_window);
        std::printf("lag under %4d reports/s, p50 / p99: %6.0f / %6.0f us   (minimal drawer, a write per read: %.0f / %.0f us;"
                    " a write per report: %.0f / %.0f us)\n",
                    rate, m.p50_us, m.p99_us, d.p50_us, d.p99_us, e.p50_us, e.p99_us);
    }

    // The end of bursts, against the drawers.
    constexpr int kBursts = 40;
    const BurstEnd bm = burst_end(mt, kBursts), bd = burst_end(drawer, kBursts), be = burst_end(each, kBursts);
    std::printf("burst end, %d bursts: p50 %.0f us, max %.0f us, %d within %.1f ms   (minimal drawer, a write per read:"
                " p50 %.0f us, max %.0f us, %d within; a write per report: p50 %.0f us, max %.0f us, %d within)\n",
                kBursts, bm.lag.p50_us, bm.max_us, bm.within, kBurstEndGoalUs / 1000, bd.lag.p50_us, bd.max_us, bd.within,
                be.lag.p50_us, be.max_us, be.within);
    drawer.write("q");
    drawer.wait_exit(seconds(5));
    each.write("q");
    each.wait_exit(seconds(5));

    // The cost of recording: the same stream at 8,000 reports a second with --record.
    {
        std::vector<std::string> recording = program;
        recording.push_back("--record");
        recording.push_back((dir.path() / "stream.rec").string());
        PtyProcess rec(recording, {});
        if (!main_screen_up(rec)) {
            std::printf("recording: the main screen did not come up; skipped\n");
        } else {
            rec.drain(milliseconds(200), seconds(5));
            const StreamFigures r = stream(rec, 8000, stream_window), plain = stream(mt, 8000, stream_window);
            std::printf("8000 reports/s with --record, %llds: CPU %.2f %%, %.2f wakeups/report   (without it, same run: CPU %.2f"
                        " %% and %.2f %% before, %.2f wakeups/report; %.2fx)\n",
                        static_cast<long long>(stream_window.count()), r.cpu_percent, r.wakeups_per_report, plain.cpu_percent,
                        cpu_8000, plain.wakeups_per_report, r.cpu_percent / plain.cpu_percent);
            rec.write("q");
            rec.wait_exit(seconds(10));
        }
    }
    mt.stop();
    return 0;
}
