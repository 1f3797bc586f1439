/*
 * Turns the recent time steps of mouse reports into a character chart, one screen column per step.
 * Title, margins, bars, marks and legend are first put into a local cell buffer, which goes to
 * video memory in a single copy at the end. Values are mapped to half rows counted from the
 * bottom, so one character row shows two levels, and bar_cell picks the glyph for a range of them.
 * Within a column the interval bar must come before the rate's dots, which fill only blank cells.
 */
#include "diagnosis_view/time_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "diagnosis_view/screen_cells.h"

namespace diagnosis_view {

namespace {

// Code page 437.
constexpr std::uint8_t kFullBlock = 0xDB, kLowerHalf = 0xDC, kUpperHalf = 0xDF;
constexpr std::uint8_t kDot = 0xFA, kPointer = 0x10, kHeldBar = 0xCD;
constexpr std::uint8_t kArrowUp = 0x18, kArrowDown = 0x19, kArrowBoth = 0x12;
constexpr std::uint8_t kTriangleUp = 0x1E, kTriangleDown = 0x1F, kTriangleRight = 0x10, kTriangleLeft = 0x11,
                       kArrowLeftRight = 0x1D;

// The half row of an interval: its histogram bin, below the first edge the lowest, from the
// last edge (38 ms) the one above the scale.
int interval_half(std::int64_t us) {
    const auto& e = diagnosis::kHistogramEdgesUs;
    // Shorter intervals share half row 0 with the first bin; without this test the search below
    // would give -1.
    if (us < e.front()) return 0;
    if (us >= e.back()) return static_cast<int>(diagnosis::kHistogramBins);
    // The first edge greater than us is one past the edge that opens its bin, so a value exactly
    // on an edge belongs to the bin starting there.
    return static_cast<int>(std::upper_bound(e.begin(), e.end(), us) - e.begin() - 1);
}

// A cell of a bar over the half rows lo..hi (0 the bottom half of the bottom row).
std::uint8_t bar_cell(int row_from_bottom, int lo, int hi) {
    // Row r holds the half rows 2r and 2r + 1. For lo 3 and hi 4, row 1 gets an upper half, row 2
    // a lower half and the others a blank.
    const bool lower = lo <= 2 * row_from_bottom && 2 * row_from_bottom <= hi;
    const bool upper = lo <= 2 * row_from_bottom + 1 && 2 * row_from_bottom + 1 <= hi;
    return lower && upper ? kFullBlock : lower ? kLowerHalf : upper ? kUpperHalf : ' ';
}

// Half rows reached from the bottom: how many of the thresholds the value meets.
template <std::size_t N>
int level_of(double v, const std::array<double, N>& thresholds) {
    // The thresholds ascend, so the number met is also the height: a count of 20 meets 1, 2, 4, 8
    // and 16 and gives 5, two full rows and a half.
    int n = 0;
    for (const double t : thresholds) n += v >= t ? 1 : 0;
    return n;
}

// Two thresholds a row, so the size must stay 2 * kCountRows; the saturation colour depends on the
// last one being the top half row.
constexpr std::array<double, 8> kCountHalves = {1, 2, 4, 8, 16, 32, 64, 127};
// The tiny first threshold keeps a speed of 0 blank, since level_of counts a threshold that is
// equalled.
constexpr std::array<double, 4> kSpeedHalves = {1e-9, 1e3, 1e4, 1e5};  // counts a second; any motion

std::uint8_t button_mark(std::uint8_t m) {
    using namespace diagnosis::plot;
    // A step has one cell per button, so the order is a priority: a fault hides the press that
    // carried it, and the held bar shows only when nothing else happened.
    if ((m & kChatter) != 0) return '!';
    if ((m & kSuspect) != 0) return '?';
    if ((m & kPressed) != 0 && (m & kReleased) != 0) return kArrowBoth;
    if ((m & kPressed) != 0) return kArrowDown;
    if ((m & kReleased) != 0) return kArrowUp;
    if ((m & kHeld) != 0) return kHeldBar;
    return ' ';
}

void margin(Cells& cells, int row, const char* label, const Attrs& a) {
    char buf[16];
    // Right-aligned in columns 1 to 7, which leaves column 8 for the rate pointer.
    std::snprintf(buf, sizeof buf, "%7s", label);
    cells.text(row, 1, buf, a.label);
}

}  // namespace

void draw_time_view(machine::VideoMemory& video, const diagnosis::plot::RecentColumns& recent,
                    const diagnosis::Figures& f, std::string_view source, bool colour, double polling_rate_hz) {
    const Attrs a = attrs_for(colour);
    Cells cells(a.label);
    constexpr int kEnd = machine::kColumns;
    {
        const std::string right = "t figures  r resets  q leaves ";
        std::string title = " mousetest time view: " + std::string(source);
        // Keeps one blank before the key help: with 80 columns and its 30 characters, the title is
        // cut at 49.
        const std::size_t room = static_cast<std::size_t>(kEnd) - right.size() - 1;
        if (title.size() > room) title = title.substr(0, room);
        for (int c = 1; c <= kEnd; ++c) cells.put(1, c, ' ', a.title);
        cells.text(1, 1, title, a.title);
        cells.text(1, kEnd - static_cast<int>(right.size()) + 1, right, a.title);
    }

    // The margins: each row's scale at its bottom half.
    static constexpr const char* kIntervalLabels[kIntervalRows] = {"32 ms", "16", "8", "4", "2", "1", ".5", ".25", ".125 ms"};
    for (int r = 0; r < kIntervalRows; ++r) margin(cells, kIntervalTopRow + r, kIntervalLabels[r], a);
    static constexpr const char* kCountLabels[kCountRows] = {"64 ct", "16", "4", "1 ct"};
    for (int r = 0; r < kCountRows; ++r) margin(cells, kCountTopRow + r, kCountLabels[r], a);
    margin(cells, kSpeedTopRow, "10k/s", a);
    margin(cells, kSpeedTopRow + 1, "any/s", a);
    std::vector<std::size_t> lanes = {0, 1, 2};
    // Further buttons are taken by index, not by time of press, so a lower one pressed later can
    // move another down a row or off the screen.
    for (std::size_t b = 3; b < diagnosis::kButtons && lanes.size() < kButtonRows; ++b)
        if (f.buttons[b].presses > 0) lanes.push_back(b);
    for (std::size_t i = 0; i < lanes.size(); ++i)
        margin(cells, kButtonTopRow + static_cast<int>(i), diagnosis::kButtonNames[lanes[i]], a);
    margin(cells, kWheelRow, "wheel", a);
    margin(cells, kHwheelRow, "hwheel", a);
    margin(cells, kAxisRow, "time", a);

    // The polling rate: a pointer in the margin and dots across its row.
    int rate_row = 0;
    // Screen rows count from 1, so a rate_row of 0 can mean that no rate is marked.
    if (polling_rate_hz > 0) {
        // Half row 6, for example, gives screen row 2 + 9 - 1 - 3 = 7, the one labelled 1.
        const int half = interval_half(std::llround(1e6 / polling_rate_hz));
        rate_row = kIntervalTopRow + kIntervalRows - 1 - half / 2;
        cells.put(rate_row, kTimeLeftCol - 1, kPointer, a.value);
    }

    const std::optional<std::int64_t> newest = recent.newest();
    // With newest at 100 the screen shows steps 29 to 100; with newest at 10 it starts at 0 and
    // fills from the left.
    const std::int64_t first = newest ? std::max<std::int64_t>(0, *newest - (kTimeColumns - 1)) : 0;
    for (int x = 0; x < kTimeColumns; ++x) {
        const int col = kTimeLeftCol + x;
        const std::int64_t k = first + x;
        // The axis: a label where a column begins at a multiple of 2.5 s.
        if (newest && k <= *newest && k % (kTimeColumns / 4) == 0) {
            char label[16];
            std::snprintf(label, sizeof label, "|%gs", static_cast<double>(k) * kTimeSpanUs / kTimeColumns / 1e6);
            // A label that would run past the right edge is left out whole: "|2.5s" needs x to be
            // 67 or less.
            if (x + static_cast<int>(std::string_view(label).size()) <= kTimeColumns) cells.text(kAxisRow, col, label, a.label);
        }
        const diagnosis::plot::Column* c = newest && k <= *newest ? recent.at(k) : nullptr;
        if (c != nullptr && c->intervals > 0) {
            const int lo = interval_half(c->interval_min_us), hi = interval_half(c->interval_max_us);
            for (int r = 0; r < kIntervalRows; ++r) {
                const std::uint8_t ch = bar_cell(r, lo, hi);
                if (ch == ' ') continue;
                // Over the scale: a stall, in the alarm's colour.
                const bool over = r == kIntervalRows - 1 && hi == static_cast<int>(diagnosis::kHistogramBins);
                cells.put(kIntervalTopRow + kIntervalRows - 1 - r, col, ch, over ? a.alarm : a.bar);
            }
        }
        if (rate_row != 0 && cells.ch(rate_row, col) == ' ') cells.put(rate_row, col, kDot, a.label);
        // Only now, so that a step without data still gets its axis label and rate dot.
        if (c == nullptr) continue;
        if (c->reports > 0) {
            const int level = level_of(static_cast<double>(c->count_max), kCountHalves);
            for (int r = 0; r < kCountRows; ++r) {
                // Level 0 gives the empty range 0 to -1, so a step whose largest count is 0 draws
                // nothing.
                const std::uint8_t ch = bar_cell(r, 0, level - 1);
                // A count of 127: an 8-bit report that saturated.
                const bool saturated = r == kCountRows - 1 && level == 2 * kCountRows;
                if (ch != ' ') cells.put(kCountTopRow + kCountRows - 1 - r, col, ch, saturated ? a.alarm : a.bar);
            }
            // Distance in one step scaled to a second, a factor of 7.2: 500 counts make 3600 a
            // second, which meets two thresholds and fills the bottom row.
            const double speed = c->distance * kTimeColumns * 1e6 / static_cast<double>(kTimeSpanUs);
            const int level_s = level_of(speed, kSpeedHalves);
            for (int r = 0; r < kSpeedRows; ++r) {
                const std::uint8_t ch = bar_cell(r, 0, level_s - 1);
                if (ch != ' ') cells.put(kSpeedTopRow + kSpeedRows - 1 - r, col, ch, a.bar);
            }
        }
        for (std::size_t i = 0; i < lanes.size(); ++i) {
            const std::uint8_t m = c->buttons[lanes[i]];
            const std::uint8_t ch = button_mark(m);
            if (ch != ' ') cells.put(kButtonTopRow + static_cast<int>(i), col, ch, ch == '!' || ch == '?' ? a.alarm : a.value);
        }
        const auto wheel_mark = [&](int row, std::int64_t pos, std::int64_t neg, bool reversal, std::uint8_t up,
                                    std::uint8_t down, std::uint8_t both) {
            // A reversal takes the cell whatever the directions were.
            if (reversal) cells.put(row, col, '!', a.alarm);
            else if (pos > 0 && neg > 0) cells.put(row, col, both, a.value);
            else if (pos > 0) cells.put(row, col, up, a.value);
            else if (neg > 0) cells.put(row, col, down, a.value);
        };
        wheel_mark(kWheelRow, c->wheel_up, c->wheel_down, c->wheel_reversal, kTriangleUp, kTriangleDown, kArrowBoth);
        wheel_mark(kHwheelRow, c->hwheel_right, c->hwheel_left, c->hwheel_reversal, kTriangleRight, kTriangleLeft,
                   kArrowLeftRight);
    }

    // The legend, below what 80 x 24 shows.
    cells.text(machine::kRows, 1,
               " \xDB intervals  \xFA rate  \x19 press  \x18 release  \xCD held  ! chatter  ? suspect  "
               "\x1E\x1F steps",
               a.label);
    cells.copy_to(video);
}

}  // namespace diagnosis_view
