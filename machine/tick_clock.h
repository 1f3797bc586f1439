// The BIOS time-of-day tick count: 1,193,180 / 65,536 ticks a second since local midnight,
// starting again from 0 after 0x1800B0 ticks.
#pragma once

#include <cstdint>

namespace machine {

inline constexpr std::uint32_t kTicksPerDay = 0x1800B0;
inline constexpr std::uint64_t kPitHz = 1193180;       // timer input clock
inline constexpr std::uint64_t kPitDivisor = 65536;    // one tick every 65,536 clocks
inline constexpr std::uint64_t kUsPerDay = 86'400'000'000ULL;

// Ticks since midnight for a local time of day in microseconds.
constexpr std::uint32_t ticks_at(std::uint64_t time_of_day_us) {
    const std::uint64_t us = time_of_day_us % kUsPerDay;
    const std::uint64_t ticks = us * kPitHz / (kPitDivisor * 1'000'000ULL);
    // The count is reset when it reaches a day's worth; the last fraction of a tick before
    // midnight keeps the last value.
    return ticks >= kTicksPerDay ? kTicksPerDay - 1 : static_cast<std::uint32_t>(ticks);
}

// The first time of day (us, within the same day) at which the count reads ticks + 1.
constexpr std::uint64_t next_tick_edge_us(std::uint64_t time_of_day_us) {
    const std::uint64_t day = time_of_day_us / kUsPerDay * kUsPerDay;
    const std::uint64_t us = time_of_day_us % kUsPerDay;
    const std::uint64_t next = us * kPitHz / (kPitDivisor * 1'000'000ULL) + 1;
    // Smallest t with t * kPitHz >= next * kPitDivisor * 1e6.
    const std::uint64_t edge = (next * kPitDivisor * 1'000'000ULL + kPitHz - 1) / kPitHz;
    return day + (edge >= kUsPerDay ? kUsPerDay : edge);
}

}  // namespace machine
