/*
 * Draws one row per device and runs the loop that decides when to draw. A change, or a count of
 * the last second that is due to fall, sets a picture waiting; it is drawn once 20 ms have passed
 * since the last one, and until then the input holds its due time. Drawing also drops old stamps
 * from the rows, and the next fall is worked out from what is left. Two clocks are in play:
 * pictures are timed by Clock, counts by the reports' stamps.
 */
#include "diagnosis_view/multi_view.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "diagnosis_view/machine_calls.h"
#include "diagnosis_view/screen_cells.h"

namespace diagnosis_view {

namespace {

// A picture built whole off screen, with text cut at a width and right-aligned columns.
class Screen {
public:
    explicit Screen(std::uint8_t attr) : cells_(attr) {}
    // Text from col, cut at the right edge and at width when it is given.
    void text(int row, int col, std::string_view s, std::uint8_t attr, int width = 0) {
        if (width > 0 && static_cast<int>(s.size()) > width) s = s.substr(0, static_cast<std::size_t>(width));
        cells_.text(row, col, s, attr);
    }
    // Right-aligned in width columns ending at last_col.
    void right(int row, int last_col, int width, std::string_view s, std::uint8_t attr) {
        // What is too wide loses its start, so the last digits stay: 1234567 in 6 columns shows
        // 234567.
        if (static_cast<int>(s.size()) > width) s = s.substr(s.size() - static_cast<std::size_t>(width));
        text(row, last_col - static_cast<int>(s.size()) + 1, s, attr);
    }
    void fill(int row, std::uint8_t attr) { cells_.fill(row, 1, machine::kColumns, attr); }
    void copy_to(machine::VideoMemory& v) const { cells_.copy_to(v); }

private:
    Cells cells_;
};

std::string printed(const char* format, double v) {
    std::array<char, 32> buf{};
    std::snprintf(buf.data(), buf.size(), format, v);
    return buf.data();
}

// The columns: label, last second, rate, median, drops, missed, held, wheel, state (last
// column of each).
constexpr int kLabelCol = 2, kLabelWidth = 23;
// The label's columns 2 to 24 leave 25 blank before the last second's 26 to 31; the rate takes 33
// to 38.
constexpr int kLastEnd = 31, kRateEnd = 38, kMedianEnd = 47, kDropsEnd = 53, kMissedEnd = 60, kHeldCol = 62,
              kWheelEnd = 74, kStateCol = 76;

constexpr std::array<char, 8> kButtonLetters = {'L', 'R', 'M', 'S', 'E', 'F', 'B', 'T'};

}  // namespace

void draw_multi(machine::VideoMemory& video, MultiDiagnosis& multi, std::int64_t now_us, bool colour) {
    const Attrs a = attrs_for(colour);
    Screen s(a.label);
    auto& rows = multi.rows();
    s.fill(1, a.title);
    s.text(1, 1, " mousetest diagnosis: " + std::to_string(rows.size()) + (rows.size() == 1 ? " mouse" : " mice"),
           a.title);
    s.right(1, machine::kColumns, 20, "r resets  q leaves ", a.title);
    s.text(3, kLabelCol, "device", a.label);
    s.right(3, kLastEnd, 6, "last s", a.label);
    s.right(3, kRateEnd, 6, "rate", a.label);
    s.right(3, kMedianEnd, 8, "median", a.label);
    s.right(3, kDropsEnd, 5, "drops", a.label);
    s.right(3, kMissedEnd, 6, "missed", a.label);
    s.text(3, kHeldCol, "held", a.label);
    s.right(3, kWheelEnd, 5, "wheel", a.label);
    s.text(3, kStateCol, "now", a.label);

    // Messages start one line below the rows: 3 devices fill rows 4 to 6 and their messages begin
    // at row 8. The line between holds the note about devices not shown.
    const int shown = std::min<int>(static_cast<int>(rows.size()), kMultiRows);
    int status_row = kMultiFirstRow + shown + 1;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        DeviceRow& d = rows[static_cast<std::size_t>(i)];
        // Counted for the rows that are not drawn too: the call drops their old stamps, without
        // which next_fall_us would keep giving a time gone by and the view would draw every 20 ms.
        const std::uint64_t recent = d.reports_in_last_second(now_us);
        if (i >= kMultiRows) continue;
        const int row = kMultiFirstRow + i;
        const diagnosis::Figures f = d.diagnosis().figures();
        const diagnosis::IntervalFigures& in = f.intervals;
        const bool have = in.count > 0;
        s.text(row, kLabelCol, d.label(), a.label, kLabelWidth);
        s.right(row, kLastEnd, 6, std::to_string(recent), a.value);
        // The polling rate, as the single view's first line gives it: the standard rate it is
        // at, else about what it is; "-" until the mouse has moved fast enough to tell.
        const bool polled = in.polling_interval_us > 0;
        s.right(row, kRateEnd, 6,
                !polled                             ? "-"
                : in.polling_standard_rate_hz != 0 ? std::to_string(in.polling_standard_rate_hz)
                                                    : printed("~%.0f", in.polling_rate_hz),
                polled && in.polling_standard_rate_hz == 0 ? a.alarm : a.value);
        s.right(row, kMedianEnd, 8, have ? printed("%.2fms", static_cast<double>(in.median_us) / 1000.0) : "-", a.value);
        s.right(row, kDropsEnd, 5, std::to_string(f.syn_dropped), f.syn_dropped > 0 ? a.alarm : a.value);
        s.right(row, kMissedEnd, 6, std::to_string(in.missed_polls), in.missed_polls > 0 ? a.alarm : a.value);
        std::string held;
        // Bit b has letter b: a held value of 5 gives LM.
        for (std::size_t b = 0; b < kButtonLetters.size(); ++b)
            if ((d.held() >> b) & 1U) held += kButtonLetters[b];
        // Seven columns, 62 to 68, so a blank one stays before the wheel's 70 to 74.
        s.text(row, kHeldCol, held.empty() ? "-" : held, a.value, kWheelEnd - 5 - kHeldCol);
        s.right(row, kWheelEnd, 5, std::to_string(d.wheel_steps()), a.value);
        const ConnectionStatus& c = d.connection();
        s.text(row, kStateCol, !c.connected() ? "gone" : c.disconnections() > 0 ? "back" : "here",
               c.connected() ? a.value : a.alarm);
        // Where a device went away: when, and how long it was gone, under the rows.
        if (c.disconnections() > 0 && status_row < machine::kRows) {
            // The last row is left to the help line, so messages that would reach it are not
            // drawn.
            s.text(status_row, 2, d.label().substr(0, kLabelWidth) + ": " + c.text(), c.connected() ? a.value : a.alarm,
                   machine::kColumns - 2);
            ++status_row;
        }
    }
    if (static_cast<int>(rows.size()) > kMultiRows)
        s.text(kMultiFirstRow + kMultiRows, kLabelCol,
               std::to_string(rows.size() - kMultiRows) + " more not shown: name fewer with --mouse", a.label);
    s.text(machine::kRows, 1,
           " The row whose figures move is the mouse you move. last s: reports in the last second", a.label);
    s.copy_to(video);
}

int run_multi_view(machine::Machine& m, machine::Clock& clock, MultiDiagnosis& multi,
                   const std::function<std::int64_t()>& stamp_now_us, PacedInput& input) {
    constexpr std::uint64_t kPictureUs = 20'000;  // as the single view: at most 50 pictures a second
    // Both checks come before the cursor is hidden, so their early returns have no cursor to bring
    // back.
    const std::uint8_t mode = video_mode(m);
    if (mode != machine::kModeColourText && mode != machine::kModeMonoText) {
        m.write_stdout(" The diagnosis needs a text screen of at least 80 x 24\n");
        return 1;
    }
    const bool colour = mode == machine::kModeColourText;
    if (!reset_mouse(m)) {
        m.write_stdout(" Mouse not installed\n");
        return 1;
    }
    set_cursor_shape(m, 0x0F, 0x00);  // hidden
    // 0 lets the first picture be drawn at once, as a new MultiDiagnosis starts out changed.
    std::uint64_t next_picture_us = 0;
    bool waiting = false;
    std::optional<std::uint64_t> fall_us;  // when a count of the last second falls, Clock time
    for (;;) {
        const bool changed = multi.take_changed();
        // take_changed clears the flag, so waiting carries the change over the passes until a
        // picture is drawn.
        if (changed) waiting = true;
        const bool waited = input.take_waited();
        // The fall is never set before next_picture_us, so a pass that finds it due can draw it at
        // once.
        if (fall_us && waited && clock.now_us() >= *fall_us) {
            waiting = true;
            fall_us.reset();
        }
        if (waiting && (waited || changed)) {
            const std::uint64_t now = clock.now_us();
            if (now >= next_picture_us) {
                const std::int64_t stamp_now = stamp_now_us();
                draw_multi(m.video(), multi, stamp_now, colour);
                next_picture_us = now + kPictureUs;
                waiting = false;
                // A row that still counts reports falls when its oldest is a second old.
                fall_us.reset();
                // The fall is a stamp and the deadline a Clock time, so the distance is carried
                // over: a fall at 5'300'000, seen at stamp 5'000'000 and Clock 800'000, gives
                // 1'100'000. One already past counts as 0 away.
                if (const auto fall = multi.next_fall_us())
                    fall_us = std::max(now + static_cast<std::uint64_t>(std::max<std::int64_t>(*fall - stamp_now, 0)),
                                       next_picture_us);
                // PacedInput heeds the wake time only while no picture is due, so a due time left
                // here would hide it.
                input.picture_due_at(std::nullopt);
                input.wake_at(fall_us);
            } else {
                input.picture_due_at(next_picture_us);
            }
        }
        if (m.input_closed()) break;
        const auto key = m.peek_key();
        if (!key) continue;
        m.wait_key();
        const int ch = *key & 0xFF;
        if (ch == 'q' || ch == 'Q') break;
        if (ch == 'r' || ch == 'R') multi.reset();
    }
    // The input belongs to the caller, so no deadline of this view is left in it.
    input.picture_due_at(std::nullopt);
    input.wake_at(std::nullopt);
    leave_view(m);
    return 0;
}

}  // namespace diagnosis_view
