/*
 * Reads the system's monotonic clock and counts microseconds from construction, so now_us() starts
 * near zero; the wall clock is read once, in the constructor, and later changes to it move neither
 * value.
 */
#include "host/terminal/monotonic_clock.h"

#include <time.h>

namespace host::terminal {

namespace {

std::uint64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

MonotonicClock::MonotonicClock() : origin_ns_(monotonic_ns()) {
    timespec wall{};
    clock_gettime(CLOCK_REALTIME, &wall);
    tm local{};
    localtime_r(&wall.tv_sec, &local);
    // Microseconds since local midnight: 01:02:03.5 gives 3723 s x 1,000,000 + 500,000 =
    // 3,723,500,000.
    time_of_day_at_origin_us_ =
        (static_cast<std::uint64_t>(local.tm_hour) * 3600 + static_cast<std::uint64_t>(local.tm_min) * 60 +
         static_cast<std::uint64_t>(local.tm_sec)) * 1'000'000ULL +
        static_cast<std::uint64_t>(wall.tv_nsec / 1000);
}

std::uint64_t MonotonicClock::now_us() { return (monotonic_ns() - origin_ns_) / 1000; }

}  // namespace host::terminal
