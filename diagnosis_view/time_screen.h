// The time view of --diagnose: the last 10 s (or since the start, when shorter) in one column
// per time step across the screen, drawn with code page 437's block characters: each column's
// longest and shortest report interval on a log scale with the polling rate marked, the largest
// count and the speed, a row per button with presses, releases, chatter and suspect presses,
// and the wheels' steps with reversals. Rows 1 to 24 hold it all; row 25 is the legend.
#pragma once

#include <cstdint>
#include <string_view>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/plot_columns.h"
#include "machine/video_memory.h"

namespace diagnosis_view {

// 72 columns of 10 s / 72 (about 139 ms) each, from column 9 to 80.
inline constexpr int kTimeColumns = 72;
inline constexpr std::int64_t kTimeSpanUs = 10'000'000;
inline constexpr int kTimeLeftCol = 9;

// The screen rows of the parts: intervals (9 rows, a half row a histogram bin from 0.125 ms at
// the bottom, its top half over 38 ms), largest count (4), speed (2), buttons (5: left, right,
// middle and the next two pressed), wheels (2), the time axis.
inline constexpr int kIntervalTopRow = 2, kIntervalRows = 9;
inline constexpr int kCountTopRow = 11, kCountRows = 4;
inline constexpr int kSpeedTopRow = 15, kSpeedRows = 2;
inline constexpr int kButtonTopRow = 17, kButtonRows = 5;
inline constexpr int kWheelRow = 22, kHwheelRow = 23, kAxisRow = 24;

// Writes only the cells that differ from what they hold. polling_rate_hz: the rate marked on
// the intervals (none when 0).
void draw_time_view(machine::VideoMemory& video, const diagnosis::plot::RecentColumns& recent,
                    const diagnosis::Figures& f, std::string_view source, bool colour, double polling_rate_hz);

}  // namespace diagnosis_view
