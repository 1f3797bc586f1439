// `--diagnose` of several devices at once: one row each on one screen, drawn on the machine's
// text screen and paced as the single view is (at most a picture every 20 ms), plus a picture
// when a row's count of the last second falls, so a still mouse's row goes to 0.
#pragma once

#include <cstdint>
#include <functional>

#include "diagnosis_view/multi_diagnosis.h"
#include "diagnosis_view/paced_input.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/video_memory.h"

namespace diagnosis_view {

// The rows that fit: rows 4 to 15 of the screen; more devices are counted under them.
inline constexpr int kMultiFirstRow = 4;
inline constexpr int kMultiRows = 12;

// Draws every row's figures as they are at stamp time now_us; only changed cells are written.
void draw_multi(machine::VideoMemory& video, MultiDiagnosis& multi, std::int64_t now_us, bool colour);

// Shows the rows until q or the end of the input (status 0); r resets them all. stamp_now_us:
// the clock of the reports' stamps. Without a text screen or a mouse, says so and returns 1.
int run_multi_view(machine::Machine& m, machine::Clock& clock, MultiDiagnosis& multi,
                   const std::function<std::int64_t()>& stamp_now_us, PacedInput& input);

}  // namespace diagnosis_view
