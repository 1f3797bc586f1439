#include "diagnosis_view/diagnosis_screen.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "diagnosis/report.h"

namespace diagnosis_view {

namespace {

constexpr std::uint8_t kFullBlock = 0xDB;  // code page 437
constexpr std::uint8_t kLowerHalf = 0xDC;

struct Attrs {
    std::uint8_t title, label, value, alarm, bar;
};

Attrs attrs_for(bool colour) {
    if (colour) return {0x70, 0x07, 0x0F, 0x0C, 0x0B};  // grey on black, bright, red, cyan
    return {0x70, 0x07, 0x0F, 0x0F, 0x07};
}

// The screen is built whole in a buffer of its own, then only the cells that differ go to
// video memory: each cell is written once, and an unchanged one not at all.
class Cells {
public:
    explicit Cells(std::uint8_t blank_attr) {
        for (std::size_t i = 0; i < buf_.size(); i += 2) {
            buf_[i] = ' ';
            buf_[i + 1] = blank_attr;
        }
    }
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
        if (row < 1 || row > machine::kRows || col < 1 || col > machine::kColumns) return;
        const std::size_t offset = static_cast<std::size_t>((row - 1) * machine::kColumns + (col - 1)) * 2;
        buf_[offset] = ch;
        buf_[offset + 1] = attr;
    }
    // Text from col, cut at the right edge; returns the column after it.
    int text(int row, int col, std::string_view s, std::uint8_t attr) {
        for (const char c : s) put(row, col++, static_cast<std::uint8_t>(c), attr);
        return col;
    }
    void fill(int row, int from_col, int to_col, std::uint8_t attr) {
        for (int c = from_col; c <= to_col; ++c) put(row, c, ' ', attr);
    }
    void copy_to(machine::VideoMemory& v) const {
        for (std::size_t cell = 0; cell < buf_.size() / 2; ++cell) {
            const std::size_t i = cell * 2;
            const auto wanted = static_cast<std::uint16_t>(buf_[i] | (buf_[i + 1] << 8));
            if (v.read_cell(static_cast<int>(cell)) == wanted) continue;
            v.write(static_cast<int>(i), buf_[i]);
            v.write(static_cast<int>(i + 1), buf_[i + 1]);
        }
    }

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
    Line line(int row, int col, int end_col, const Attrs& a) { return {*this, row, col, end_col, a}; }

private:
    std::array<std::uint8_t, machine::kVideoBytes> buf_{};
};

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
std::string ms(const std::optional<std::int64_t>& us, int width) {
    if (!us) return fmt("%*s", width, "-");
    return fmt("%*.1f ms", width - 3, static_cast<double>(*us) / 1000.0);
}
std::string secs(std::int64_t us) { return fmt("%.3f s", static_cast<double>(us) / 1e6); }

void draw_histogram(Cells& cells, const diagnosis::IntervalFigures& in, const Attrs& a) {
    std::uint64_t top = 0;
    for (const auto c : in.histogram) top = std::max(top, c);
    const int halves = kHistogramRows * 2;
    for (std::size_t b = 0; b < diagnosis::kHistogramBins; ++b) {
        const std::uint64_t c = in.histogram[b];
        const int h = c == 0 || top == 0 ? 0 : static_cast<int>(std::max<std::uint64_t>(1, (c * halves + top - 1) / top));
        for (int r = 0; r < kHistogramRows; ++r) {
            const int row = kHistogramTopRow + kHistogramRows - 1 - r;
            const std::uint8_t ch = h >= 2 * (r + 1) ? kFullBlock : h == 2 * r + 1 ? kLowerHalf : ' ';
            const int col = kHistogramLeftCol + 2 * static_cast<int>(b);
            cells.put(row, col, ch, a.bar);
        }
    }
}

void draw_histogram_scale(Cells& cells, const Attrs& a) {
    // Under every fourth bin its interval; under every second the standard rate it stands for.
    static constexpr const char* kMs[] = {".125", ".5", "2", "8", "32 ms"};
    static constexpr const char* kRate[] = {"8k", "4k", "2k", "1k", "500", "250", "125"};
    const int scale_row = kHistogramTopRow + kHistogramRows, rate_row = scale_row + 1;
    for (int i = 0; i < 5; ++i) cells.text(scale_row, kHistogramLeftCol + 8 * i, kMs[i], a.label);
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
    constexpr int kLeftEnd = kHistogramLeftCol - 2;
    constexpr int kEnd = machine::kColumns;

    {
        const std::string right = "r resets  q leaves ";
        std::string title = " mousetest diagnosis: " + std::string(source);
        const std::size_t room = static_cast<std::size_t>(kEnd) - right.size() - 1;
        if (title.size() > room) title = title.substr(0, room);
        cells.fill(1, 1, kEnd, a.title);
        cells.text(1, 1, title, a.title);
        cells.text(1, kEnd - static_cast<int>(right.size()) + 1, right, a.title);
    }

    cells.line(3, 1, kLeftEnd, a).label(" Report intervals ").value(num(in.count, 8)).label("  bursts ").value(num(in.bursts, 6));
    cells.line(4, 1, kLeftEnd, a)
        .label(" median  ").value(have ? inum(in.median_us, 8) : "       -").label(" us   mean ")
        .value(have ? fmt("%9.1f", in.mean_us) : "        -").label(" us");
    cells.line(5, 1, kLeftEnd, a)
        .label(" sd      ").value(have ? fmt("%8.1f", in.sd_us) : "       -").label(" us   min  ")
        .value(have ? inum(in.min_us, 9) : "        -").label(" us");
    cells.line(6, 1, kLeftEnd, a)
        .label(" p1      ").value(have ? inum(in.p1_us, 8) : "       -").label(" us   p99  ")
        .value(have ? inum(in.p99_us, 9) : "        -").label(" us");
    cells.line(7, 1, kLeftEnd, a)
        .label(" max     ").value(have ? inum(in.max_us, 8) : "       -").label(" us   steady ")
        .value(have ? fmt("%5.1f", in.steady_share * 100.0) : "    -", have && in.steady_share < 0.9).label(" %");
    cells.line(8, 1, kLeftEnd, a)
        .label(" rate    ").value(have ? fmt(in.rate_hz < 99'999.95 ? "%8.1f" : "%8.0f", in.rate_hz) : "       -").label(" /s   ")
        .value(have ? diagnosis::standard_rate_text(in.standard_rate_hz) : "", have && in.standard_rate_hz == 0);
    {
        auto l = cells.line(9, 1, kLeftEnd, a);
        l.label(" rate switches ").value(num(f.rate_switch_count, 5), f.rate_switch_count > 0);
        if (!f.rate_switches.empty()) {
            const diagnosis::RateSwitch& s = f.rate_switches.back();
            l.label("  ").value(fmt("%d>%d at %s", s.from_hz, s.to_hz, secs(s.at_us).c_str()));
        }
    }
    cells.line(10, 1, kLeftEnd, a)
        .label(" SYN_DROPPED ").value(num(f.syn_dropped, 7), f.syn_dropped > 0).label("  missed polls ")
        .value(num(in.missed_polls, 6), in.missed_polls > 0);
    cells.line(11, 1, kLeftEnd, a).label(" largest count  x ").value(inum(f.max_x, 6)).label("   y ").value(inum(f.max_y, 6));
    cells.line(12, 1, kLeftEnd, a)
        .label(" at +-127       x ").value(num(f.saturated_x, 6), f.saturated_x > 0).label("   y ")
        .value(num(f.saturated_y, 6), f.saturated_y > 0);
    draw_histogram(cells, in, a);
    cells.text(kHistogramTopRow - 1, kHistogramLeftCol, "intervals", a.label);
    draw_histogram_scale(cells, a);

    if (!status.empty()) cells.line(13, 1, kEnd, a).label(" ").value(status, true);
    cells.line(14, 1, kEnd, a).label(" button    presses  shortest hold  shortest gap  chatter  suspect");
    for (std::size_t b = 0; b < diagnosis::kButtons; ++b) {
        const diagnosis::ButtonFigures& bf = f.buttons[b];
        cells.line(15 + static_cast<int>(b), 1, kEnd, a)
            .label(fmt(" %-8s", diagnosis::kButtonNames[b])).value(num(bf.presses, 9)).label("  ")
            .value(ms(bf.shortest_hold_us, 13)).label(" ").value(ms(bf.shortest_gap_us, 13)).label("  ")
            .value(num(bf.chatter, 7), bf.chatter > 0).label("  ").value(num(bf.suspect, 7), bf.suspect > 0);
    }
    {
        auto l = cells.line(22, 1, kEnd, a);
        l.label(fmt(" chatter (under %" PRId64 " ms) ", f.chatter_threshold_us / 1000)).value(num(f.chatter_count, 0), f.chatter_count > 0);
        if (!f.chatter.empty()) {
            const diagnosis::Chatter& c = f.chatter.back();
            l.label("  last: ").value(fmt("%s at %s, %.1f ms after its release", diagnosis::kButtonNames[c.button],
                                           secs(c.at_us).c_str(), static_cast<double>(c.gap_us) / 1000.0));
        }
    }
    const auto wheel = [&](int row, const char* name, const diagnosis::WheelFigures& w, const char* pos, const char* neg) {
        const auto upd = w.units_per_detent();
        cells.line(row, 1, kEnd, a)
            .label(fmt(" %-7s%-6s", name, pos)).value(num(w.detents_positive, 6)).label(fmt(" %-5s", neg))
            .value(num(w.detents_negative, 6)).label("  a detent ").value(upd ? fmt("%6.1f", *upd) : "     -",
                                                                       upd && *upd != 120.0)
            .label("  reversals ").value(num(w.reversals, 4), w.reversals > 0).label("  double ")
            .value(num(w.double_scroll_frames, 4), w.double_scroll_frames > 0);
    };
    wheel(23, "wheel", f.vertical, "up", "down");
    wheel(24, "hwheel", f.horizontal, "right", "left");
    cells.line(25, 1, kEnd, a)
        .label(" ").value(num(f.events, 0)).label(" events, ").value(num(f.frames, 0)).label(" frames, ")
        .value(num(f.motion_reports, 0)).label(" motion reports over ").value(secs(f.duration_us));
    cells.copy_to(video);
}

}  // namespace diagnosis_view
