/*
 * Turns one set of diagnosis figures into an 80-column text picture and keeps that picture between
 * calls, so that a live view redraws little. The constructor draws the unchanging parts into
 * fixed_ and copies them to picture_. On each draw, a row whose values differ from the kept ones
 * is first restored from fixed_, which wipes its old text, and then written again piece by piece
 * through Line. The histogram, button table, chatter row and wheel rows keep their own last values
 * for the same test. The finished picture goes to video memory in one step at the end.
 */
#include "diagnosis_view/diagnosis_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <tuple>
#include <type_traits>

#include "diagnosis/report.h"
#include "diagnosis_view/field_text.h"

namespace diagnosis_view {

namespace {

constexpr std::uint8_t kFullBlock = 0xDB;  // code page 437
constexpr std::uint8_t kLowerHalf = 0xDC;

// A line of label and value pieces: labels in one attribute, values in another.
class Line {
public:
    // end_col is handed to every run of text as the limit of the line. The cells and attributes
    // are held by reference, so a Line must not outlive them.
    Line(Cells& cells, int row, int col, int end_col, const Attrs& a)
        : cells_(cells), row_(row), col_(col), end_col_(end_col), a_(a) {}
    Line& label(std::string_view s) { return put(s, a_.label); }
    Line& value(std::string_view s, bool alarm = false) { return put(s, alarm ? a_.alarm : a_.value); }

private:
    Line& put(std::string_view s, std::uint8_t attr) {
        // The column that run returns is kept, so the next piece of the chain starts where this
        // one ended.
        col_ = cells_.run(row_, col_, s, attr, end_col_);
        return *this;
    }
    Cells& cells_;
    int row_, col_, end_col_;
    const Attrs& a_;
};

// Returns a Line by value, so a whole row can be written as one chain on the temporary, or kept in
// a variable where some pieces are conditional.
Line line(Cells& cells, int row, int col, int end_col, const Attrs& a) { return {cells, row, col, end_col, a}; }

// Whole numbers right-aligned in width columns (%*llu, %*lld).
FieldText num(std::uint64_t v, int width) { return FieldText().add_int(v, static_cast<std::size_t>(width)); }
FieldText inum(std::int64_t v, int width) { return FieldText().add_int(v, static_cast<std::size_t>(width)); }
// %*.1f
FieldText tenths(double v, int width) { return FieldText().add_fixed(v, 1, static_cast<std::size_t>(width)); }
// Tenths of a millisecond, cut rather than rounded: a gap of 24.999 ms under a threshold of
// 25 is shown as 24.9, never as the threshold.
FieldText& add_tenths_ms(FieldText& t, std::int64_t us) {
    // Integer division drops the rest: 24,999 us gives 249 tenths, printed as 24, a point and 9.
    const std::int64_t whole_tenths = us / 100;
    if (us < 0 && whole_tenths == 0) t.add('-');
    const std::int64_t last = whole_tenths % 10;
    return t.add_int(whole_tenths / 10).add('.').add_int(last < 0 ? -last : last);
}
// width counts the " ms" as well, so a missing value's dash ends in the same column as a present
// value's unit: at width 13 the number gets 10 columns and the unit 3.
FieldText ms(const std::optional<std::int64_t>& us, int width) {
    FieldText t;
    if (!us) return t.add_right("-", static_cast<std::size_t>(width));
    FieldText value;
    add_tenths_ms(value, *us);
    return t.add_right(value, static_cast<std::size_t>(width - 3)).add(" ms");
}
// From 99,999.95 on, one decimal would round up to 100000.0 and fill all 8 columns. Dropping the
// decimal there keeps a blank in front, which row 8 relies on because its label " typical" ends
// without a space.
FieldText rate_text(double hz) { return FieldText().add_fixed(hz, hz < 99'999.95 ? 1 : 0, 8); }
// Appends to the caller's text and returns that same text, so further pieces can be chained on.
FieldText& add_secs(FieldText& t, std::int64_t us) { return t.add_fixed(static_cast<double>(us) / 1e6, 3).add(" s"); }
FieldText secs(std::int64_t us) {
    FieldText t;
    return add_secs(t, us);
}

// One bar a bin, two cells apart, with the intervals below the first bin in the column before
// it and those above the last in the column after it; all to one scale, in half cells.
DiagnosisScreen::Bars bar_heights(const diagnosis::IntervalFigures& in) {
    // Two slots more than there are bins: the first is for intervals too short for the histogram,
    // the last for those too long, so bin b sits at b + 1.
    std::array<std::uint64_t, diagnosis::kHistogramBins + 2> counts{};
    counts.front() = in.below_histogram;
    for (std::size_t b = 0; b < diagnosis::kHistogramBins; ++b) counts[b + 1] = in.histogram[b];
    counts.back() = in.above_histogram;
    std::uint64_t top = 0;
    for (const auto c : counts) top = std::max(top, c);
    const int halves = kHistogramRows * 2;
    DiagnosisScreen::Bars bars{};
    for (std::size_t b = 0; b < counts.size(); ++b) {
        const std::uint64_t c = counts[b];
        // Rounds up, so a bin with a single interval still shows half a cell, and the fullest bin
        // gets all 16 halves. With top at 1000, a count of 1 gives (16 + 999) / 1000 = 1 and a
        // count of 500 gives 8. With no intervals at all, top is 0 and the test before the
        // division keeps it from dividing by zero.
        bars[b] = c == 0 || top == 0 ? 0 : static_cast<int>(std::max<std::uint64_t>(1, (c * halves + top - 1) / top));
    }
    return bars;
}

// Writes every cell of the bars' columns, so the last picture's bars leave nothing behind.
void draw_histogram(Cells& cells, const DiagnosisScreen::Bars& bars, const Attrs& a) {
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const int h = bars[b];
        for (int r = 0; r < kHistogramRows; ++r) {
            // r counts upwards from the foot of the bar, while screen rows count downwards: r = 0
            // is row 10 and r = 7 is row 3.
            const int row = kHistogramTopRow + kHistogramRows - 1 - r;
            // A height of 5 gives full blocks at r = 0 and 1, a lower half at r = 2 and blanks
            // above.
            const std::uint8_t ch = h >= 2 * (r + 1) ? kFullBlock : h == 2 * r + 1 ? kLowerHalf : ' ';
            // The cast comes before the subtraction, since b - 1 in an unsigned type would wrap at
            // b = 0. That slot lands in column 41, and the first bin in column 43.
            const int col = kHistogramLeftCol + 2 * (static_cast<int>(b) - 1);
            cells.put(row, col, ch, a.bar);
        }
    }
}

// The values a row shows, as their bits: equal keys, the same text.
template <typename... Values>
DiagnosisScreen::RowKey key(const Values&... values) {
    // Floating-point values are compared by their bits because a NaN is unequal to itself and
    // would have its row redrawn on every picture. Integers and booleans are simply widened.
    const auto bits = [](const auto& v) -> std::uint64_t {
        if constexpr (std::is_floating_point_v<std::decay_t<decltype(v)>>)
            return std::bit_cast<std::uint64_t>(static_cast<double>(v));
        else
            return static_cast<std::uint64_t>(v);
    };
    static_assert(sizeof...(values) <= std::tuple_size_v<DiagnosisScreen::RowKey>);
    // Slots without a value become zero. That is harmless, as a row passes the same number of
    // values each time and is compared only with its own earlier key.
    return DiagnosisScreen::RowKey{bits(values)...};
}

void draw_histogram_scale(Cells& cells, const Attrs& a) {
    // Under every fourth bin its interval, "<" and ">" under the columns of the shorter and
    // longer; under every second bin the standard rate it stands for.
    static constexpr const char* kMs[] = {".125", ".5", "2", "8", "32"};
    // The two scales must stay in step: the intervals grow fourfold every 8 columns and the rates
    // halve every 4. Column 67, for example, carries both "8" and "125", since 8 ms is 125 reports
    // a second.
    static constexpr const char* kRate[] = {"8k", "4k", "2k", "1k", "500", "250", "125"};
    const int scale_row = kHistogramTopRow + kHistogramRows, rate_row = scale_row + 1;
    cells.text(scale_row, kHistogramLeftCol - 2, "<", a.label);
    for (int i = 0; i < 5; ++i) cells.text(scale_row, kHistogramLeftCol + 8 * i, kMs[i], a.label);
    cells.text(scale_row, kHistogramLeftCol + 2 * static_cast<int>(diagnosis::kHistogramBins), "> ms", a.label);
    for (int i = 0; i < 7; ++i) cells.text(rate_row, kHistogramLeftCol + 4 * i, kRate[i], a.label);
    cells.text(rate_row, kHistogramLeftCol + 4 * 7, "a second", a.label);
}

}  // namespace

// a_ has to be declared before fixed_ and picture_ in the class, because members are initialised
// in declaration order and both take their attribute from it.
DiagnosisScreen::DiagnosisScreen(std::string_view source, bool colour)
    : a_(attrs_for(colour)), fixed_(a_.label), picture_(a_.label) {
    const Attrs& a = a_;
    Cells& cells = fixed_;
    constexpr int kEnd = machine::kColumns;
    {
        std::string right = "r resets  q leaves ";
        const std::string lead = " mousetest diagnosis: ";
        std::string title = lead + std::string(source);
        // The time view's key, where the source's name leaves room for it.
        if (title.size() + right.size() + 9 <= static_cast<std::size_t>(kEnd)) right = "t time  " + right;
        // One blank column is kept between title and keys. The keys without the time view's take
        // 19 columns, which leaves 60 for the title.
        const std::size_t room = static_cast<std::size_t>(kEnd) - right.size() - 1;
        // Too long, a path keeps its tail (the file's own name is there); a device's name, or
        // the name before a recording's path, keeps its head, and the path its tail if there
        // is room for some of it after the name.
        if (title.size() > room) {
            // The lead takes 22 of the 60 columns, so 38 remain for the source. The source is
            // longer than that here, so the subtractions from its size below cannot wrap.
            const std::size_t keep = room - lead.size();
            const std::size_t slash = source.find('/');
            // The name runs up to the first slash. It is empty for an absolute path and the whole
            // source where there is no slash, which then falls through to the last branch and
            // keeps its head.
            const std::size_t name = slash == std::string_view::npos ? source.size() : slash;
            constexpr std::size_t kSomeTail = 8;
            if (name == 0)
                title = lead + "..." + std::string(source.substr(source.size() - (keep - 3)));
            else if (name + 3 + kSomeTail <= keep)
                title = lead + std::string(source.substr(0, name)) + "..." +
                        std::string(source.substr(source.size() - (keep - name - 3)));
            else
                title = lead + std::string(source.substr(0, keep));
        }
        cells.fill(1, 1, kEnd, a.title);
        cells.text(1, 1, title, a.title);
        // Starts so that its last character falls in column 80.
        cells.text(1, kEnd - static_cast<int>(right.size()) + 1, right, a.title);
    }
    draw_histogram_scale(cells, a);
    line(cells, 14, 1, kEnd, a).label(" button    presses  shortest hold  shortest gap  chatter  suspect  together");
    // No row keys are kept yet, so the first draw finds every keyed row changed and fills in its
    // figures.
    picture_ = fixed_;
}

// A row's key must hold everything its text and colours depend on, including the conditions that
// choose a dash; a value left out would leave an old figure standing on the screen.
void DiagnosisScreen::draw(machine::VideoMemory& video, const diagnosis::Figures& f, std::string_view status) {
    const Attrs& a = a_;
    Cells& cells = picture_;
    const diagnosis::IntervalFigures& in = f.intervals;
    const bool have = in.count > 0;
    constexpr int kLeftEnd = kHistogramLeftCol - 3;  // then the column of intervals below the bins
    constexpr int kEnd = machine::kColumns;
    const FieldText none8("       -"), none9("        -");
    // A row of the left half starts again from its blank cells; the histogram's are its own.
    const auto left = [&](int row) {
        // Stops at column 40. Rows 3 to 12 share their lines with the histogram and its scale,
        // which start at column 41 and are not drawn again with the row.
        cells.copy_cells(fixed_, row, 1, kLeftEnd);
        return line(cells, row, 1, kLeftEnd, a);
    };
    const auto whole = [&](int row) {
        cells.copy_rows(fixed_, row, row);
        return line(cells, row, 1, kEnd, a);
    };

    if (row_changed(3, key(in.count, in.bursts)))
        left(3).label(" Report intervals ").value(num(in.count, 8)).label(" bursts ").value(num(in.bursts, 6));
    if (row_changed(4, key(have, in.median_us, in.mean_us)))
        left(4).label(" median  ").value(have ? inum(in.median_us, 8) : none8).label(" us   mean ")
            .value(have ? tenths(in.mean_us, 9) : none9).label(" us");
    if (row_changed(5, key(have, in.sd_us, in.min_us)))
        left(5).label(" sd      ").value(have ? tenths(in.sd_us, 8) : none8).label(" us   min  ")
            .value(have ? inum(in.min_us, 9) : none9).label(" us");
    if (row_changed(6, key(have, in.p1_us, in.p99_us)))
        left(6).label(" p1      ").value(have ? inum(in.p1_us, 8) : none8).label(" us   p99  ")
            .value(have ? inum(in.p99_us, 9) : none9).label(" us");
    if (row_changed(7, key(have, in.max_us, in.polling_interval_us > 0, in.steady_share)))
        left(7).label(" max     ").value(have ? inum(in.max_us, 8) : none8).label(" us   steady ")
            .value(in.polling_interval_us > 0 ? tenths(in.steady_share * 100.0, 5) : FieldText("    -"),
                   in.polling_interval_us > 0 && in.steady_share < 0.9).label(" %");
    // The polling rate first: the question asked most of a mouse tester.
    if (row_changed(2, key(f.stamps == diagnosis::Stamps::kWhenRead, in.polling_interval_us > 0, in.polling_rate_hz,
                           in.polling_standard_rate_hz, f.recent_polling_rate_hz))) {
        // Terminal read times are tested first, so no polling rate is shown for them even if one
        // was computed.
        auto l = whole(2);
        if (f.stamps == diagnosis::Stamps::kWhenRead)
            l.label(" times are the terminal's read times");
        else if (in.polling_interval_us > 0)
            l.label(" polling rate ").value(rate_text(in.polling_rate_hz)).label(" /s  standard ")
                .value(FieldText().add_left(diagnosis::standard_rate_text(in.polling_standard_rate_hz), 9))
                .label("   last second ")
                .value(f.recent_polling_rate_hz > 0 ? rate_text(f.recent_polling_rate_hz) : none8).label(" /s");
        else
            l.label(" polling rate        - /s  (move the mouse faster)");
    }
    if (row_changed(8, key(have, in.rate_hz, in.standard_rate_hz))) {
        // The widest text fits exactly: 8 columns of label, 8 of rate, 12 of label and 12 for "off
        // the grid" end at column 40.
        auto l = left(8);
        l.label(" typical").value(have ? rate_text(in.rate_hz) : none8).label("/s standard ");
        if (have) l.value(diagnosis::standard_rate_text(in.standard_rate_hz));
    }
    {
        const diagnosis::RateSwitch last = f.rate_switches.empty() ? diagnosis::RateSwitch{} : f.rate_switches.back();
        if (row_changed(9, key(f.rate_switch_count, f.rate_switches.empty(), last.from_hz, last.to_hz, last.at_us))) {
            auto l = left(9);
            l.label(" rate switches ").value(num(f.rate_switch_count, 5), f.rate_switch_count > 0);
            if (!f.rate_switches.empty()) {
                FieldText t;
                t.add_int(last.from_hz).add('>').add_int(last.to_hz).add(" at ");
                l.label("  ").value(add_secs(t, last.at_us));
            }
        }
    }
    if (row_changed(10, key(f.syn_dropped, in.missed_polls)))
        left(10).label(" SYN_DROPPED ").value(num(f.syn_dropped, 7), f.syn_dropped > 0).label("  missed polls ")
            .value(num(in.missed_polls, 5), in.missed_polls > 0);
    if (row_changed(11, key(f.max_x, f.max_y)))
        left(11).label(" largest count  x ").value(inum(f.max_x, 6)).label("   y ").value(inum(f.max_y, 6));
    if (row_changed(12, key(f.saturated_x, f.saturated_y)))
        left(12).label(" at +-127       x ").value(num(f.saturated_x, 6), f.saturated_x > 0).label("   y ")
            .value(num(f.saturated_y, 6), f.saturated_y > 0);
    {
        // Packs the held buttons one bit each into a single value, so they fit in the row's key
        // however many there are up to 64. Zero also means that none is held, which draws the
        // dash.
        std::uint64_t held = 0;
        for (std::size_t b = 0; b < diagnosis::kButtons; ++b) held |= std::uint64_t{f.held[b]} << b;
        if (row_changed(13, key(in.same_time, f.time_steps_back, held))) {
            auto l = whole(13);
            l.label(" read together ").value(num(in.same_time, 0)).label("   time went back ")
                .value(num(f.time_steps_back, 0), f.time_steps_back > 0).label("   held now");
            for (std::size_t b = 0; b < diagnosis::kButtons; ++b)
                if (f.held[b]) l.label(" ").value(diagnosis::kButtonNames[b]);
            if (held == 0) l.label(" -");
        }
    }
    // Compares heights, not counts: intervals that move no bar by half a cell cost no redrawing.
    if (const Bars bars = bar_heights(in); bars_ != bars) {
        draw_histogram(cells, bars, a);
        bars_ = bars;
    }

    if (buttons_ != f.buttons) {
        draw_buttons(f);
        buttons_ = f.buttons;
    }
    // Only the newest chatter is shown. Without one, the button stays empty and the times zero, so
    // a reset compares as a change and wipes the old text.
    ChatterRow chatter{f.chatter_threshold_us, f.chatter_count, {}, 0, 0};
    if (!f.chatter.empty()) {
        const diagnosis::Chatter& c = f.chatter.back();
        chatter.last_button = c.button;
        chatter.last_at_us = c.at_us;
        chatter.last_gap_us = c.gap_us;
    }
    if (chatter_ != chatter) {
        draw_chatter(chatter);
        chatter_ = chatter;
    }
    // Reduces a wheel's figures to what its row shows, so that changes in its other figures do not
    // cause a redraw.
    const auto wheel = [](const diagnosis::WheelFigures& w) {
        return WheelRow{w.detents_positive, w.detents_negative, w.reversals, w.double_scroll_frames, w.units_per_detent()};
    };
    if (const WheelRow w = wheel(f.vertical); vertical_ != w) {
        draw_wheel(23, "wheel", w, "up", "down");
        vertical_ = w;
    }
    if (const WheelRow w = wheel(f.horizontal); horizontal_ != w) {
        draw_wheel(24, "hwheel", w, "right", "left");
        horizontal_ = w;
    }
    // A followed device's comings and goings take the bottom line from the totals: every row
    // above holds figures, and while the device is gone the totals stand still anyway.
    if (!status.empty()) whole(25).label(" ").value(status, true);
    else whole(25)
        .label(" ").value(num(f.events, 0)).label(" events, ").value(num(f.frames, 0)).label(" frames, ")
        .value(num(f.motion_reports, 0)).label(" motion reports over ").value(secs(f.duration_us));
    // Comes last, so video memory receives the finished picture and not rows that were blanked and
    // half rewritten.
    cells.copy_to(video);
}

// The key is stored before the row is drawn, so a caller that gets true must draw it then; the
// next call with the same values returns false. An empty slot equals no key, which makes the first
// call for a row return true.
bool DiagnosisScreen::row_changed(int row, const RowKey& key) {
    auto& kept = row_keys_[static_cast<std::size_t>(row)];
    if (kept == key) return false;
    kept = key;
    return true;
}

// Draws the whole table again when one button changed. The field widths follow the headings of row
// 14: presses end in column 18, the shortest hold in 33 and the shortest gap in 47.
void DiagnosisScreen::draw_buttons(const diagnosis::Figures& f) {
    picture_.copy_rows(fixed_, 15, 14 + static_cast<int>(diagnosis::kButtons));
    for (std::size_t b = 0; b < diagnosis::kButtons; ++b) {
        const diagnosis::ButtonFigures& bf = f.buttons[b];
        line(picture_, 15 + static_cast<int>(b), 1, machine::kColumns, a_)
            .label(FieldText(" ").add_left(diagnosis::kButtonNames[b], 8)).value(num(bf.presses, 9)).label("  ")
            .value(ms(bf.shortest_hold_us, 13)).label(" ").value(ms(bf.shortest_gap_us, 13)).label("  ")
            .value(num(bf.chatter, 7), bf.chatter > 0).label("  ").value(num(bf.suspect, 7), bf.suspect > 0)
            .label("  ").value(num(bf.arrived_together, 8));
    }
}

void DiagnosisScreen::draw_chatter(const ChatterRow& c) {
    picture_.copy_rows(fixed_, 22, 22);
    auto l = line(picture_, 22, 1, machine::kColumns, a_);
    // The threshold is shown in whole milliseconds, the rest cut off.
    l.label(FieldText(" chatter (under ").add_int(c.threshold_us / 1000).add(" ms) ")).value(num(c.count, 0), c.count > 0);
    if (c.last_button) {
        FieldText t(diagnosis::kButtonNames[*c.last_button]);
        // A time of 12,345,000 us and a gap of 24,999 us read "at 12.345 s, 24.9 ms after its
        // release".
        add_secs(t.add(" at "), c.last_at_us).add(", ");
        add_tenths_ms(t, c.last_gap_us).add(" ms after its release");
        l.label("  last: ").value(t);
    }
}

// pos and neg name the directions of the positive and negative detents: up and down for the
// vertical wheel, right and left for the horizontal one.
void DiagnosisScreen::draw_wheel(int row, const char* name, const WheelRow& w, const char* pos, const char* neg) {
    picture_.copy_rows(fixed_, row, row);
    const auto& upd = w.units_per_detent;
    line(picture_, row, 1, machine::kColumns, a_)
        .label(FieldText(" ").add_left(name, 7).add_left(pos, 6)).value(num(w.positive, 6))
        .label(FieldText(" ").add_left(neg, 5)).value(num(w.negative, 6)).label("  a detent ")
        .value(upd ? FieldText().add_fixed(*upd, 1, 6) : FieldText("     -"), upd && *upd != 120.0)
        .label("  reversals ").value(num(w.reversals, 4), w.reversals > 0).label("  double ")
        .value(num(w.double_scroll_frames, 4), w.double_scroll_frames > 0);
}

void draw_diagnosis(machine::VideoMemory& video, const diagnosis::Figures& f, std::string_view source, bool colour,
                    std::string_view status) {
    // A new screen has nothing to compare with, so this draws every row; repeated pictures are
    // cheaper through one kept DiagnosisScreen.
    DiagnosisScreen(source, colour).draw(video, f, status);
}

}  // namespace diagnosis_view
