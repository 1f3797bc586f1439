// The tracking speed test: the highest horizontal and vertical speed the mouse has moved at,
// in dots per second, measured over intervals that end when the tick count has moved by two
// (one to two ticks long: each starts part way into a tick).
#pragma once

#include <cstdint>

namespace mousetest {

void TrkSpeed();

// The speed of a motion count of one interval: the count times the factor 8.7 (as the nearest
// double holds it, just below 8.7), truncated toward zero; it keeps the count's sign.
std::int32_t Speed(std::int16_t count);

}  // namespace mousetest
