// mousetest --analyze FILE --svg OUT of a 10-minute recording at 8,000 reports a second: the
// time it takes and the picture's size, beside --analyze alone on the same file in the same
// run (the file warm in the page cache); medians of three runs each, taken in turn.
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

#include "support/input_records.h"

namespace {

constexpr std::int64_t kSeconds = 600;
constexpr std::int64_t kPeriodUs = 125;
constexpr int kRuns = 3;

using testing_support::ev;

// A mouse at 8,000 reports a second with jitter, a pause every 20 s, a click every 2 s (a
// bounce in every tenth) and the wheel; written to the file a million records at a time.
std::uint64_t write_recording(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::vector<input_event> r;
    std::uint64_t records = 0;
    std::uint32_t s = 1;
    const auto flush = [&] {
        out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size() * sizeof(input_event)));
        records += r.size();
        r.clear();
    };
    for (std::int64_t t = 0; t < kSeconds * 1'000'000; t += kPeriodUs) {
        s = s * 1103515245U + 12345U;
        if (t % 20'000'000 < 300'000) continue;  // a pause
        const std::int64_t at = t + static_cast<std::int64_t>((s >> 16) % 9) - 4;
        if (t % 2'000'000 == 1'000'000 || (t % 20'000'000 == 1'060'000)) {
            r.push_back(ev(at, EV_KEY, BTN_LEFT, 1));
        } else if (t % 2'000'000 == 1'050'000 || (t % 20'000'000 == 1'080'000)) {
            r.push_back(ev(at, EV_KEY, BTN_LEFT, 0));
        } else if (t % 700'000 == 0) {
            r.push_back(ev(at, EV_REL, REL_WHEEL, 1));
            r.push_back(ev(at, EV_REL, REL_WHEEL_HI_RES, 120));
        }
        r.push_back(ev(at, EV_REL, REL_X, static_cast<std::int32_t>((s >> 8) % 15) - 7));
        r.push_back(ev(at, EV_REL, REL_Y, static_cast<std::int32_t>((s >> 12) % 9) - 4));
        r.push_back(ev(at, EV_SYN, SYN_REPORT, 0));
        if (r.size() > 1'000'000) flush();
    }
    flush();
    return records;
}

double seconds_of(const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "svg_bench: failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / ("mousetest-svg-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "mouse.rec").string(), svg = (dir / "out.svg").string();
    const std::uint64_t records = write_recording(file);
    std::printf("recording: %lld s at %lld reports a second, %llu events, %.0f MB\n", static_cast<long long>(kSeconds),
                static_cast<long long>(1'000'000 / kPeriodUs), static_cast<unsigned long long>(records),
                static_cast<double>(records * sizeof(input_event)) / 1e6);
    const std::string binary = MOUSETEST_BINARY;
    seconds_of("cat " + file + " > /dev/null");  // into the page cache
    std::vector<double> alone, with_svg;
    for (int i = 0; i < kRuns; ++i) {
        alone.push_back(seconds_of(binary + " --analyze " + file + " > /dev/null"));
        with_svg.push_back(seconds_of(binary + " --analyze " + file + " --svg " + svg + " > /dev/null"));
    }
    const double a = median(alone), w = median(with_svg);
    std::printf("  %-40s %8.0f ms\n", "mousetest --analyze FILE", a * 1e3);
    std::printf("  %-40s %8.0f ms  (%.2fx), the SVG %.0f kB\n", "mousetest --analyze FILE --svg OUT", w * 1e3, w / a,
                static_cast<double>(std::filesystem::file_size(svg)) / 1e3);
    std::filesystem::remove_all(dir);
    return 0;
}
