// Helpers for running the menu entries on the headless host: clicks on menu boxes, and the driver calls of a stretch of virtual time in readable form.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace menu_scenario {

using testing_support::kMainScreenUs;
using testing_support::ms;
using testing_support::click;
using testing_support::kPressUs;
using testing_support::ProgramRun;

constexpr std::uint8_t kLeft = 1, kRight = 2;
// A cell inside the menu box of an entry (0-11).
int box_col(int entry);
int box_row(int entry);
void click_entry(ProgramRun& run, std::uint64_t t_us, int entry);

// The INT 33h and INT 10h function 01h calls made from from_us (inclusive) to to_us
// (exclusive), without the position polls: "hide", "show", "reset", "pos 700,300",
// "xrange 0,632", "yrange 0,192", "textcur 0,0,0x2f41", "ratio 8,16", "shape 11,12".
std::vector<std::string> calls(ProgramRun& run, std::uint64_t from_us, std::uint64_t to_us);

// True when needle occurs in haystack as one unbroken run.
::testing::AssertionResult contains_run(const std::vector<std::string>& haystack,
                                        const std::vector<std::string>& needle);

// The whole of video memory at a moment of the run.
struct Snapshot {
    std::vector<std::uint8_t> bytes;
    std::string text(int col, int row, int count) const;
    int attr(int col, int row) const;
};
void snapshot_at(ProgramRun& run, std::uint64_t t_us, Snapshot& into);

}  // namespace menu_scenario
