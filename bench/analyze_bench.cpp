// mousetest --analyze of a large recording: events a second, beside peers measured in the same
// run on the same file (warm in the page cache): `cat FILE > /dev/null`, and a plain loop that
// reads the file and only counts its reports (its SYN_REPORTs). The diagnosis alone (no file) is shown too.
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "diagnosis/mouse_diagnosis.h"
#include "support/input_records.h"

namespace {

constexpr std::size_t kFrames = 2'000'000;  // about 5 million events, 120 MB
// An odd number, so the median is a run that was really measured: the third of five sorted times.
constexpr int kRuns = 5;

using testing_support::ev;

// A mouse at 1,000 reports a second with some jitter and pauses, clicks and the wheel.
std::vector<input_event> make_recording() {
    std::vector<input_event> r;
    // Each frame adds exactly three records, two events and a SYN_REPORT, so 6,000,000 fit without
    // the vector growing.
    r.reserve(kFrames * 3);
    // The seed is fixed, so every run of the benchmark works on the same recording.
    std::uint32_t s = 1;
    std::int64_t t = 0;
    for (std::size_t i = 0; i < kFrames; ++i) {
        // A linear congruential step; the unsigned arithmetic wraps modulo 2^32 by definition.
        s = s * 1103515245U + 12345U;
        // Times are in microseconds: a usual step is 950 to 1049, about 1,000 reports a second,
        // and every 5,000th frame comes after a pause of 200 ms.
        t += (i % 5000 == 0) ? 200'000 : 950 + (s >> 16) % 100;
        if (i % 1000 == 10) {
            r.push_back(ev(t, EV_MSC, MSC_SCAN, 0x90001));
            // Presses and releases alternate, press first: frame 10 gives 1, frame 1010 gives 0,
            // frame 2010 gives 1 again.
            r.push_back(ev(t, EV_KEY, BTN_LEFT, (i / 1000) % 2 ? 0 : 1));
        } else if (i % 700 == 5) {
            // One notch of the wheel, told both ways: 1 in whole notches and 120 in
            // high-resolution units.
            r.push_back(ev(t, EV_REL, REL_WHEEL, 1));
            r.push_back(ev(t, EV_REL, REL_WHEEL_HI_RES, 120));
        } else {
            // The remainders are shifted to lie around zero: X runs from -3 to 3, Y from -2 to 2.
            r.push_back(ev(t, EV_REL, REL_X, static_cast<std::int32_t>((s >> 8) % 7) - 3));
            r.push_back(ev(t, EV_REL, REL_Y, static_cast<std::int32_t>((s >> 12) % 5) - 2));
        }
        r.push_back(ev(t, EV_SYN, SYN_REPORT, 0));
    }
    return r;
}

// steady_clock does not jump when the system time is set, so the difference is true elapsed time.
double seconds_of(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The median of the runs.
double median_seconds(const std::function<void()>& f) {
    std::vector<double> t;
    for (int i = 0; i < kRuns; ++i) t.push_back(seconds_of(f));
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A failed command ends the benchmark, since the time it took would say nothing.
void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "analyze_bench: failed: %s\n", command.c_str());
        std::exit(1);
    }
}

std::uint64_t count_frames(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Rounded down to whole records, 43,690 of them at 24 bytes each, so a full read ends on a
    // record's boundary.
    std::vector<input_event> buf((std::size_t{1} << 20) / sizeof(input_event));
    std::uint64_t frames = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size() * sizeof(input_event));
        // Ends at the end of the file and on an error alike. If the open failed, read fails too
        // and the count is 0, which main shows as a differing count.
        if (n <= 0) break;
        for (std::size_t i = 0; i < static_cast<std::size_t>(n) / sizeof(input_event); ++i)
            frames += buf[i].type == EV_SYN && buf[i].code == SYN_REPORT;
    }
    ::close(fd);
    return frames;
}

}  // namespace

int main() {
    const std::vector<input_event> records = make_recording();
    const auto dir = std::filesystem::temp_directory_path() / ("mousetest-analyze-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "mouse.rec").string();
    {
        // The block closes the stream, and so flushes it, before any command reads the file.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(records.data()),
                  static_cast<std::streamsize>(records.size() * sizeof(input_event)));
    }
    const double events = static_cast<double>(records.size());
    const double mb = events * sizeof(input_event) / 1e6;
    std::printf("recording: %.0f events, %zu frames, %.0f MB; median of %d runs each\n", events, kFrames, mb, kRuns);
    shell("cat " + file + " > /dev/null");  // into the page cache

    // Each row divides the same event count and megabytes (10^6 bytes) by its own time, so the
    // rows compare directly.
    const auto row = [&](const char* what, double s) {
        std::printf("  %-44s %8.1f ms  %7.1f million events/s  %7.0f MB/s\n", what, s * 1e3, events / s / 1e6, mb / s);
    };
    // Rows that go through shell include starting the shell and the program; the counting loop and
    // the diagnosis alone run inside this process.
    row("cat FILE > /dev/null", median_seconds([&] { shell("cat " + file + " > /dev/null"); }));
    std::uint64_t frames = 0;
    row("a loop reading the file, counting frames", median_seconds([&] { frames = count_frames(file); }));
    if (frames != kFrames) std::printf("  (counted %llu frames)\n", static_cast<unsigned long long>(frames));
    const std::string binary = MOUSETEST_BINARY;
    row("mousetest --analyze FILE > /dev/null", median_seconds([&] { shell(binary + " --analyze " + file + " > /dev/null"); }));
    row("mousetest --analyze FILE --json > /dev/null",
        median_seconds([&] { shell(binary + " --analyze " + file + " --json > /dev/null"); }));
    row("the diagnosis alone, records in memory", median_seconds([&] {
            // A fresh diagnosis for each run, so none starts with the reports of the one before.
            diagnosis::MouseDiagnosis d;
            d.add_report(records);
            if (d.reports() != kFrames) std::puts("frames differ");
        }));
    std::filesystem::remove_all(dir);
    return 0;
}
