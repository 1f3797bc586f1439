// The BIOS tick count as the program times with it: the rate it counts at and its low word.
#pragma once

#include <cstdint>

#include "machine/tick_clock.h"

namespace mousetest {

// A tick every kTickClocks clocks of the kPitHz timer input: about 18.2 ticks a second.
inline constexpr std::uint64_t kPitHz = machine::kPitHz;
inline constexpr std::uint64_t kTickClocks = machine::kPitDivisor;

// The low word of the tick count (INT 1Ah function 0, DX). Intervals are its difference taken
// modulo 65,536, so they stay right where the low word wraps.
std::uint16_t TickLow();

}  // namespace mousetest
