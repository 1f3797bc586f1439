// Runs inside the guest: reads a file of input_event records (what a plain reader of an event
// device saved, or a recording made with --record) and prints its frames.
//
//   guest_frames list FILE [FROM_BYTE]
//       one line a frame, "dx dy buttons" (bit 0 left, 1 right, 2 middle, held after it)
//   guest_frames rates FILE FROM_BYTE TO_BYTE
//       the frames between two offsets and, over every period of 14 BIOS ticks that fits
//       between the first and the last of them, the fewest and the most per second:
//       "frames N span_ms S slowest A fastest B"
//   guest_frames times FILE
//       the earliest and the latest stamp of its frames: "frames N earliest_us E latest_us L"
#include <linux/input.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// 14 ticks of the PC timer (65,536 clocks of 1,193,180 Hz each), in nanoseconds.
constexpr std::uint64_t kPitHz = 1'193'180;
constexpr std::uint64_t kPeriodClocks = 14 * 65'536;
constexpr std::int64_t kPeriodNs =
    static_cast<std::int64_t>(kPeriodClocks * 1'000'000'000 / kPitHz);

struct Frame {
    std::int64_t time_us = 0;  // the kernel's stamp of the frame
    int dx = 0, dy = 0;
    unsigned buttons = 0;
};

std::vector<Frame> read_frames(const char* path, std::size_t from_byte, std::size_t to_byte) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    to_byte = std::min(to_byte, bytes.size());
    std::vector<Frame> frames;
    Frame f;
    unsigned held = 0;
    for (std::size_t at = from_byte; at + sizeof(input_event) <= to_byte;
         at += sizeof(input_event)) {
        input_event ev{};
        std::copy_n(bytes.data() + at, sizeof ev, reinterpret_cast<char*>(&ev));
        if (ev.type == EV_REL && ev.code == REL_X) f.dx += ev.value;
        if (ev.type == EV_REL && ev.code == REL_Y) f.dy += ev.value;
        if (ev.type == EV_KEY && ev.code >= BTN_LEFT && ev.code <= BTN_MIDDLE) {
            const unsigned bit = 1u << (ev.code - BTN_LEFT);
            held = ev.value != 0 ? held | bit : held & ~bit;
        }
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
            f.buttons = held;
            f.time_us = std::int64_t{ev.input_event_sec} * 1'000'000 + ev.input_event_usec;
            frames.push_back(f);
            f = Frame{};
        }
    }
    return frames;
}

// Reports a second for a count over one period, rounded as the program rounds its figure.
long per_second(long count) {
    return static_cast<long>((static_cast<std::uint64_t>(count) * kPitHz + kPeriodClocks / 2) /
                             kPeriodClocks);
}

int list(const char* path, std::size_t from_byte) {
    for (const Frame& f : read_frames(path, from_byte, SIZE_MAX))
        std::printf("%d %d %u\n", f.dx, f.dy, f.buttons);
    return 0;
}

int rates(const char* path, std::size_t from_byte, std::size_t to_byte) {
    const std::vector<Frame> frames = read_frames(path, from_byte, to_byte);
    if (frames.size() < 2) {
        std::printf("frames %zu span_ms 0 slowest 0 fastest 0\n", frames.size());
        return 1;
    }
    const std::int64_t period_us = kPeriodNs / 1000, last_us = frames.back().time_us;
    // A period's count changes only where a frame enters or leaves it: the most are counted
    // in one that starts on a frame, the fewest in one that starts just after a frame.
    long slowest = -1, fastest = -1;
    for (std::size_t i = 0; i < frames.size() && frames[i].time_us + period_us <= last_us; ++i) {
        const std::int64_t start = frames[i].time_us;
        long from_it = 0, after_it = 0;
        for (std::size_t j = i; j < frames.size() && frames[j].time_us < start + period_us; ++j) {
            ++from_it;
            if (frames[j].time_us > start) ++after_it;
        }
        // Just after frame i the period also holds a frame stamped exactly one period later.
        for (std::size_t j = i + 1; j < frames.size() && frames[j].time_us <= start + period_us;
             ++j)
            if (frames[j].time_us == start + period_us) ++after_it;
        fastest = std::max(fastest, per_second(from_it));
        slowest = slowest < 0 ? per_second(after_it) : std::min(slowest, per_second(after_it));
    }
    std::printf("frames %zu span_ms %lld slowest %ld fastest %ld\n", frames.size(),
                static_cast<long long>((last_us - frames.front().time_us) / 1000), slowest,
                fastest);
    return slowest < 0 ? 1 : 0;
}

int times(const char* path) {
    const std::vector<Frame> frames = read_frames(path, 0, SIZE_MAX);
    if (frames.empty()) {
        std::printf("frames 0 earliest_us 0 latest_us 0\n");
        return 1;
    }
    const auto [earliest, latest] = std::minmax_element(
        frames.begin(), frames.end(), [](const Frame& a, const Frame& b) { return a.time_us < b.time_us; });
    std::printf("frames %zu earliest_us %lld latest_us %lld\n", frames.size(),
                static_cast<long long>(earliest->time_us), static_cast<long long>(latest->time_us));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list" && (argc == 3 || argc == 4))
        return list(argv[2], argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 0);
    if (command == "rates" && argc == 5)
        return rates(argv[2], std::strtoull(argv[3], nullptr, 10),
                     std::strtoull(argv[4], nullptr, 10));
    if (command == "times" && argc == 3) return times(argv[2]);
    std::fputs("usage: guest_frames list FILE [FROM_BYTE] | rates FILE FROM_BYTE TO_BYTE | times FILE\n",
               stderr);
    return 2;
}
