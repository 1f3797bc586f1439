#include "diagnosis_view/diagnosis_screen.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "diagnosis/report.h"
#include "diagnosis_view/screen_cells.h"

namespace diagnosis_view {

namespace {

constexpr std::uint8_t kFullBlock = 0xDB;  // code page 437
constexpr std::uint8_t kLowerHalf = 0xDC;

// A line of label and value pieces: labels in one attribute, values in another.
class Line {
public:
    Line(Cells& cells, int row, int col, int end_col, const Attrs& a)
        : cells_(cells), row_(row), col_(col), end_col_(end_col), a_(a) {}
    Line& label(std::string_view s) { return put(s, a_.label); }
    Line& value(std::string_view s, bool alarm = false) { return put(s, alarm ? a_.alarm : a_.value); }

private:
    Line& put(std::string_view s, std::uint8_t attr) {
        for (const char c : s)
            if (col_ <= end_col_) cells_.put(row_, col_++, static_cast<std::uint8_t>(c), attr);
        return *this;
    }
    Cells& cells_;
    int row_, col_, end_col_;
    const Attrs& a_;
};

Line line(Cells& cells, int row, int col, int end_col, const Attrs& a) { return {cells, row, col, end_col, a}; }

__attribute__((format(printf, 1, 2))) std::string fmt(const char* f, ...) {
    char buf[128];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Whole numbers right-aligned in width columns: these are most of a picture, redrawn at every
// frame slot under a stream, so they skip printf.
template <typename Int>
std::string whole(Int v, int width) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), v).ptr;
    const auto n = static_cast<int>(end - digits.data());
    std::string s(static_cast<std::size_t>(std::max(width - n, 0)), ' ');
    s.append(digits.data(), end);
    return s;
}
std::string num(std::uint64_t v, int width) { return whole(v, width); }
std::string inum(std::int64_t v, int width) { return whole(v, width); }
// Tenths of a millisecond, cut rather than rounded: a gap of 24.999 ms under a threshold of
// 25 is shown as 24.9, never as the threshold.
std::string tenths_ms(std::int64_t us) {
    const std::int64_t tenths = us / 100;
    return fmt("%s%lld.%lld", us < 0 && tenths == 0 ? "-" : "", static_cast<long long>(tenths / 10),
               static_cast<long long>(std::llabs(tenths % 10)));
}
std::string ms(const std::optional<std::int64_t>& us, int width) {
    if (!us) return fmt("%*s", width, "-");
    return fmt("%*s ms", width - 3, tenths_ms(*us).c_str());
}
std::string rate_text(double hz) { return fmt(hz < 99'999.95 ? "%8.1f" : "%8.0f", hz); }
std::string secs(std::int64_t us) { return fmt("%.3f s", static_cast<double>(us) / 1e6); }

// One bar a bin, two cells apart, with the intervals below the first bin in the column before
// it and those above the last in the column after it; all to one scale.
void draw_histogram(Cells& cells, const diagnosis::IntervalFigures& in, const Attrs& a) {
    std::array<std::uint64_t, diagnosis::kHistogramBins + 2> bars{};
    bars.front() = in.below_histogram;
    for (std::size_t b = 0; b < diagnosis::kHistogramBins; ++b) bars[b + 1] = in.histogram[b];
    bars.back() = in.above_histogram;
    std::uint64_t top = 0;
    for (const auto c : bars) top = std::max(top, c);
    const int halves = kHistogramRows * 2;
    for (std::size_t b = 0; b < bars.size(); ++b) {
        const std::uint64_t c = bars[b];
        const int h = c == 0 || top == 0 ? 0 : static_cast<int>(std::max<std::uint64_t>(1, (c * halves + top - 1) / top));
        for (int r = 0; r < kHistogramRows; ++r) {
            const int row = kHistogramTopRow + kHistogramRows - 1 - r;
            const std::uint8_t ch = h >= 2 * (r + 1) ? kFullBlock : h == 2 * r + 1 ? kLowerHalf : ' ';
            const int col = kHistogramLeftCol + 2 * (static_cast<int>(b) - 1);
            cells.put(row, col, ch, a.bar);
        }
    }
}

void draw_histogram_scale(Cells& cells, const Attrs& a) {
    // Under every fourth bin its interval, "<" and ">" under the columns of the shorter and
    // longer; under every second bin the standard rate it stands for.
    static constexpr const char* kMs[] = {".125", ".5", "2", "8", "32"};
    static constexpr const char* kRate[] = {"8k", "4k", "2k", "1k", "500", "250", "125"};
    const int scale_row = kHistogramTopRow + kHistogramRows, rate_row = scale_row + 1;
    cells.text(scale_row, kHistogramLeftCol - 2, "<", a.label);
    for (int i = 0; i < 5; ++i) cells.text(scale_row, kHistogramLeftCol + 8 * i, kMs[i], a.label);
    cells.text(scale_row, kHistogramLeftCol + 2 * static_cast<int>(diagnosis::kHistogramBins), "> ms", a.label);
    for (int i = 0; i < 7; ++i) cells.text(rate_row, kHistogramLeftCol + 4 * i, kRate[i], a.label);
    cells.text(rate_row, kHistogramLeftCol + 4 * 7, "a second", a.label);
}

}  // namespace

void draw_diagnosis(machine::VideoMemory& video, const diagnosis::Figures& f, std::string_view source, bool colour,
                    std::string_view status) {
    const Attrs a = attrs_for(colour);
    Cells cells(a.label);
    const diagnosis::IntervalFigures& in = f.intervals;
    const bool have = in.count > 0;
    constexpr int kLeftEnd = kHistogramLeftCol - 3;  // then the column of intervals below the bins
    constexpr int kEnd = machine::kColumns;

    {
        std::string right = "r resets  q leaves ";
        const std::string lead = " mousetest diagnosis: ";
        std::string title = lead + std::string(source);
        // The time view's key, where the source's name leaves room for it.
        if (title.size() + right.size() + 9 <= static_cast<std::size_t>(kEnd)) right = "t time  " + right;
        const std::size_t room = static_cast<std::size_t>(kEnd) - right.size() - 1;
        // Too long, a path keeps its tail (the file's own name is there); a device's name, or
        // the name before a recording's path, keeps its head, and the path its tail if there
        // is room for some of it after the name.
        if (title.size() > room) {
            const std::size_t keep = room - lead.size();
            const std::size_t slash = source.find('/');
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
        cells.text(1, kEnd - static_cast<int>(right.size()) + 1, right, a.title);
    }

    line(cells, 3, 1, kLeftEnd, a).label(" Report intervals ").value(num(in.count, 8)).label(" bursts ").value(num(in.bursts, 6));
    line(cells, 4, 1, kLeftEnd, a)
        .label(" median  ").value(have ? inum(in.median_us, 8) : "       -").label(" us   mean ")
        .value(have ? fmt("%9.1f", in.mean_us) : "        -").label(" us");
    line(cells, 5, 1, kLeftEnd, a)
        .label(" sd      ").value(have ? fmt("%8.1f", in.sd_us) : "       -").label(" us   min  ")
        .value(have ? inum(in.min_us, 9) : "        -").label(" us");
    line(cells, 6, 1, kLeftEnd, a)
        .label(" p1      ").value(have ? inum(in.p1_us, 8) : "       -").label(" us   p99  ")
        .value(have ? inum(in.p99_us, 9) : "        -").label(" us");
    line(cells, 7, 1, kLeftEnd, a)
        .label(" max     ").value(have ? inum(in.max_us, 8) : "       -").label(" us   steady ")
        .value(in.polling_interval_us > 0 ? fmt("%5.1f", in.steady_share * 100.0) : "    -",
               in.polling_interval_us > 0 && in.steady_share < 0.9).label(" %");
    // The polling rate first: the question asked most of a mouse tester.
    {
        auto l = line(cells, 2, 1, kEnd, a);
        if (f.stamps == diagnosis::Stamps::kWhenRead)
            l.label(" times are the terminal's read times");
        else if (in.polling_interval_us > 0)
            l.label(" polling rate ").value(rate_text(in.polling_rate_hz)).label(" /s  standard ")
                .value(fmt("%-9s", diagnosis::standard_rate_text(in.polling_standard_rate_hz).c_str()))
                .label("   last second ")
                .value(f.recent_polling_rate_hz > 0 ? rate_text(f.recent_polling_rate_hz) : "       -").label(" /s");
        else
            l.label(" polling rate        - /s  (move the mouse faster)");
    }
    line(cells, 8, 1, kLeftEnd, a)
        .label(" typical").value(have ? rate_text(in.rate_hz) : "       -").label("/s standard ")
        .value(have ? diagnosis::standard_rate_text(in.standard_rate_hz) : "");
    {
        auto l = line(cells, 9, 1, kLeftEnd, a);
        l.label(" rate switches ").value(num(f.rate_switch_count, 5), f.rate_switch_count > 0);
        if (!f.rate_switches.empty()) {
            const diagnosis::RateSwitch& s = f.rate_switches.back();
            l.label("  ").value(fmt("%d>%d at %s", s.from_hz, s.to_hz, secs(s.at_us).c_str()));
        }
    }
    line(cells, 10, 1, kLeftEnd, a)
        .label(" SYN_DROPPED ").value(num(f.syn_dropped, 7), f.syn_dropped > 0).label("  missed polls ")
        .value(num(in.missed_polls, 5), in.missed_polls > 0);
    line(cells, 11, 1, kLeftEnd, a).label(" largest count  x ").value(inum(f.max_x, 6)).label("   y ").value(inum(f.max_y, 6));
    line(cells, 12, 1, kLeftEnd, a)
        .label(" at +-127       x ").value(num(f.saturated_x, 6), f.saturated_x > 0).label("   y ")
        .value(num(f.saturated_y, 6), f.saturated_y > 0);
    {
        auto l = line(cells, 13, 1, kEnd, a);
        l.label(" read together ").value(num(in.same_time, 0)).label("   time went back ")
            .value(num(f.time_steps_back, 0), f.time_steps_back > 0).label("   held now");
        bool any = false;
        for (std::size_t b = 0; b < diagnosis::kButtons; ++b)
            if (f.held[b]) l.label(" ").value(diagnosis::kButtonNames[b]), any = true;
        if (!any) l.label(" -");
    }
    draw_histogram(cells, in, a);
    draw_histogram_scale(cells, a);

    line(cells, 14, 1, kEnd, a).label(" button    presses  shortest hold  shortest gap  chatter  suspect  together");
    for (std::size_t b = 0; b < diagnosis::kButtons; ++b) {
        const diagnosis::ButtonFigures& bf = f.buttons[b];
        line(cells, 15 + static_cast<int>(b), 1, kEnd, a)
            .label(fmt(" %-8s", diagnosis::kButtonNames[b])).value(num(bf.presses, 9)).label("  ")
            .value(ms(bf.shortest_hold_us, 13)).label(" ").value(ms(bf.shortest_gap_us, 13)).label("  ")
            .value(num(bf.chatter, 7), bf.chatter > 0).label("  ").value(num(bf.suspect, 7), bf.suspect > 0)
            .label("  ").value(num(bf.arrived_together, 8));
    }
    {
        auto l = line(cells, 22, 1, kEnd, a);
        l.label(fmt(" chatter (under %" PRId64 " ms) ", f.chatter_threshold_us / 1000)).value(num(f.chatter_count, 0), f.chatter_count > 0);
        if (!f.chatter.empty()) {
            const diagnosis::Chatter& c = f.chatter.back();
            l.label("  last: ").value(fmt("%s at %s, %s ms after its release", diagnosis::kButtonNames[c.button],
                                           secs(c.at_us).c_str(), tenths_ms(c.gap_us).c_str()));
        }
    }
    const auto wheel = [&](int row, const char* name, const diagnosis::WheelFigures& w, const char* pos, const char* neg) {
        const auto upd = w.units_per_detent();
        line(cells, row, 1, kEnd, a)
            .label(fmt(" %-7s%-6s", name, pos)).value(num(w.detents_positive, 6)).label(fmt(" %-5s", neg))
            .value(num(w.detents_negative, 6)).label("  a detent ").value(upd ? fmt("%6.1f", *upd) : "     -",
                                                                       upd && *upd != 120.0)
            .label("  reversals ").value(num(w.reversals, 4), w.reversals > 0).label("  double ")
            .value(num(w.double_scroll_frames, 4), w.double_scroll_frames > 0);
    };
    wheel(23, "wheel", f.vertical, "up", "down");
    wheel(24, "hwheel", f.horizontal, "right", "left");
    // A followed device's comings and goings take the bottom line from the totals: every row
    // above holds figures, and while the device is gone the totals stand still anyway.
    if (!status.empty()) line(cells, 25, 1, kEnd, a).label(" ").value(status, true);
    else line(cells, 25, 1, kEnd, a)
        .label(" ").value(num(f.events, 0)).label(" events, ").value(num(f.frames, 0)).label(" frames, ")
        .value(num(f.motion_reports, 0)).label(" motion reports over ").value(secs(f.duration_us));
    cells.copy_to(video);
}

}  // namespace diagnosis_view
