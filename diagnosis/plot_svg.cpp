/*
 * Draws a diagnosis as one SVG picture: title, figures table, interval histogram, and six plots
 * over a common time axis. svg_report() takes the positions from svg_layout(), gathers the
 * timeline's columns into one group per pixel with groups_of(), and passes both to the draw
 * functions, which append to a single Out. SVG paints in document order, so the order of calls
 * decides what lies on top. The layout and the drawing both build the table from the same report
 * text, which keeps the space reserved equal to the lines drawn.
 */
#include "diagnosis/plot_svg.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "diagnosis/report.h"

namespace diagnosis::plot {

namespace {

constexpr int kWidth = 1200;
// The time plots share these edges, so that one time has the same x in all of them. The labels of
// their y axes end 6 px left of kLeft.
constexpr double kLeft = 80, kRight = 1180;
constexpr double kLineStepPx = 13;  // the figures table's lines, 11 px monospace
constexpr std::size_t kListedLines = 8;  // of a list in the table; the JSON has them all
// The table's lines are wrapped to this many characters (of 11 px monospace, some 6.6 px
// each), so that none runs into the histogram beside it or past the picture's edge.
constexpr std::size_t kTableChars = 112;

const char* const kBlue = "#1f4fd0";
const char* const kOrange = "#e07000";
// draw_intervals() spells this green out in the polling rate's label, so the two must change
// together.
const char* const kGreen = "#108a30";
const char* const kPurple = "#7030a0";
const char* const kRed = "#d01010";
const char* const kHeldFill = "#7aa0d8";
const char* const kGapFill = "#ececec";
const char* const kGrid = "#dddddd";

// Collects the document in one string. Nothing is escaped here: text from outside must go through
// xml_text() first, as text() does.
class Out {
public:
    // The format attribute counts `this` as argument 1, so fmt is 2 and the values start at 3.
    __attribute__((format(printf, 2, 3))) void put(const char* fmt, ...) {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the text would have had, so the number is capped at what
        // the buffer holds: a line of 600 bytes is cut to 511. A negative result is an error and
        // appends nothing.
        if (n > 0) s_.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
    }
    void raw(std::string_view s) { s_.append(s); }
    // A path of any length: put() holds a line of up to 512 bytes.
    void path(const std::string& d, std::string_view attrs) {
        s_.append("<path d=\"").append(d).append("\" ").append(attrs).append("/>\n");
    }
    std::string& str() { return s_; }

private:
    std::string s_;
};

// A coordinate with one decimal, as short as it goes.
std::string px(double v) {
    char buf[32];
    // Rounded to tenths before the form is chosen: 12.04 becomes 120 tenths and "12", 12.06
    // becomes 121 and "12.1". A tiny negative value becomes 0, never "-0".
    const long tenths = std::lround(v * 10);
    if (tenths % 10 == 0)
        std::snprintf(buf, sizeof buf, "%ld", tenths / 10);
    else
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(tenths) / 10);
    return buf;
}

// Pieces appended in one go. A chain of + whose left end is a literal makes g++ 12 at -O3 warn
// falsely (-Wrestrict) on the insert at the front that it compiles to.
void append(std::string& out, std::initializer_list<std::string_view> pieces) {
    // The full length is reserved first, so the string grows once at most. No piece may view `out`
    // itself, since reserve() can move its bytes.
    std::size_t bytes = out.size();
    for (const std::string_view p : pieces) bytes += p.size();
    out.reserve(bytes);
    for (const std::string_view p : pieces) out.append(p);
}

// The pieces are only viewed, so temporaries such as px(x) are fine: they live until the whole
// call expression ends.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string out;
    append(out, pieces);
    return out;
}

std::string number_text(double v) {
    char buf[32];
    // Six significant digits without trailing zeros: 0.5 gives "0.5", 200 gives "200".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string thousands(double v) {
    const auto n = static_cast<long long>(std::llround(v));
    // Numbers under 1000 need no comma. Above, %03lld keeps the zeros of the last group: 1005 is
    // "1,005", not "1,5".
    if (n < 1000) return std::to_string(n);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld,%03lld", n / 1000, n % 1000);
    return buf;
}

std::string seconds_text(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

// The columns of the timeline gathered per pixel column of the plots: each spans x0 to x1.
struct Group {
    double x0 = 0, x1 = 0;
    std::int64_t duration_us = 0;
    Column c;
};

// The columns come in order of time, so those of one pixel are neighbours and comparing with the
// last group is enough. Divides by l.span_us, which svg_layout() keeps at 1 or more.
std::vector<Group> groups_of(const Timeline& t, const SvgLayout& l) {
    std::vector<Group> groups;
    const double w = kRight - kLeft;
    const auto& cols = t.columns();
    for (std::size_t k = 0; k < cols.size(); ++k) {
        // With a span of 1,100,000 us a pixel is 1000 us. At a step of 256 us, columns 0 to 3
        // start in pixel 80 and share a group; column 4 starts at 1024 us and opens the group of
        // pixel 81.
        const double from = static_cast<double>(k) * static_cast<double>(t.step_us());
        // The last pixel also takes the columns at the right edge itself (the last report's).
        const double x0 = std::min(kRight - 1, kLeft + std::floor(from * w / static_cast<double>(l.span_us)));
        // One pixel wide at least; a step longer than a pixel covers all the pixels it touches.
        // With the same span and a step of 4096 us, column 0 reaches from 80 to 85.
        const double x1 = std::min(kRight, std::max(x0 + 1, kLeft + std::ceil((from + static_cast<double>(t.step_us())) * w / static_cast<double>(l.span_us))));
        // Comparing doubles for equality is right here: both are whole pixel positions worked out
        // in the same way.
        if (groups.empty() || groups.back().x0 != x0) groups.push_back(Group{x0, x1, 0, Column{}});
        Group& g = groups.back();
        g.x1 = std::max(g.x1, x1);
        g.duration_us += t.step_us();
        g.c.merge(cols[k]);
    }
    return groups;
}

// A line of the report as lines of kTableChars at most: cut at the last space that fits (or,
// with none, before a character that fits), each piece after the first indented 4 more.
void wrap_line(std::string line, std::vector<std::string>& out) {
    // An empty or blank line gives npos, which min() turns into half the width; the cap also
    // leaves room for text after a deep indent.
    const std::size_t indent = std::min(line.find_first_not_of(' '), kTableChars / 2) + 4;
    while (line.size() > kTableChars) {
        // The space may stand at index kTableChars itself, as the piece before it then has just
        // that many characters.
        std::size_t cut = line.rfind(' ', kTableChars);
        // A space inside the indent is no use: the remainder would get the indent back and grow no
        // shorter. With cut past the indent, each round shortens the line and the loop ends.
        if (cut == std::string::npos || cut <= indent) {
            // Not inside a UTF-8 character: back by 3 bytes at most, as text that is not UTF-8
            // may run on with bytes that look like its continuation.
            cut = kTableChars;
            for (int back = 0; back < 3 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80; ++back) --cut;
        }
        out.push_back(line.substr(0, cut));
        // The spaces at the cut are dropped. If nothing else follows, no empty piece is added.
        const std::size_t rest = line.find_first_not_of(' ', cut);
        if (rest == std::string::npos) return;
        line = std::string(indent, ' ') + line.substr(rest);
    }
    out.push_back(std::move(line));
}

// The figures table: the text report, each list cut to its first lines (the JSON holds them all).
std::vector<std::string> table_lines(const std::string& text) {
    std::vector<std::string> lines, out;
    std::size_t from = 0;
    while (from < text.size()) {
        // Splits at newlines; a newline at the very end adds no empty line.
        const std::size_t nl = text.find('\n', from);
        lines.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    for (std::size_t i = 0; i < lines.size();) {
        // A list: lines in a row that open alike.
        std::size_t j = i + 1;
        // Lines count as one list when their first six characters agree, and only if the first
        // opens with two spaces. Other lines stand alone, however alike they are.
        const std::string head = lines[i].substr(0, 6);
        if (lines[i].rfind("  ", 0) == 0)
            while (j < lines.size() && lines[j].substr(0, 6) == head) ++j;
        for (std::size_t k = i; k < j && k < i + kListedLines; ++k) wrap_line(lines[k], out);
        // Counts lines of the report, not wrapped pieces: a list of 11 shows 8 and then "... and 3
        // more".
        if (j - i > kListedLines) out.push_back(joined({"    ... and ", std::to_string(j - i - kListedLines), " more"}));
        i = j;
    }
    return out;
}

// `s` is escaped, but `extra` is written as it stands: it must be well-formed attributes, with a
// space in front.
void text(Out& o, double x, double y, std::string_view s, const char* extra = "") {
    o.put("<text x=\"%s\" y=\"%s\"%s>", px(x).c_str(), px(y).c_str(), extra);
    o.raw(xml_text(s));
    o.raw("</text>\n");
}

// No fill, so that it can be drawn last, over the data, without hiding it.
void frame(Out& o, const Area& a) {
    o.put("<rect x=\"%s\" y=\"%s\" width=\"%s\" height=\"%s\" fill=\"none\" stroke=\"#888\"/>\n", px(a.left).c_str(),
          px(a.top).c_str(), px(a.right - a.left).c_str(), px(a.bottom - a.top).c_str());
}

// `dash` is either empty or an attribute with its leading space, as it follows the closing quote
// directly.
void hline(Out& o, const Area& a, double y, const char* colour, const char* dash) {
    o.put("<path d=\"M%s %sH%s\" stroke=\"%s\"%s/>\n", px(a.left).c_str(), px(y).c_str(), px(a.right).c_str(), colour, dash);
}

void y_tick(Out& o, const Area& a, double y, const std::string& label) {
    hline(o, a, y, kGrid, "");
    // The y of SVG text is its baseline; 4 px lower puts 11 px figures about level with the line.
    text(o, a.left - 6, y + 4, label, " text-anchor=\"end\"");
}

void time_axis(Out& o, const SvgLayout& l, const Area& a) {
    const double span_s = static_cast<double>(l.span_us) / 1e6;
    // At most 11 ticks at round seconds: a span of 25 s gets a step of 5 s, so 0, 5 and on to 25.
    for (const double s : linear_ticks(0, span_s, 11)) {
        const double x = l.x_of(static_cast<std::int64_t>(std::llround(s * 1e6)));
        o.put("<path d=\"M%s %sV%s\" stroke=\"%s\"/>\n", px(x).c_str(), px(a.top).c_str(), px(a.bottom).c_str(), kGrid);
        text(o, x, a.bottom + 13, seconds_text(s), " text-anchor=\"middle\"");
    }
}

void heading(Out& o, const Area& a, std::string_view s) { text(o, a.left, a.top - 6, s, " font-weight=\"bold\""); }

// Vertical strokes, one per group, as one path: min..max of each column, a point when equal.
template <typename Fn>
void strokes(Out& o, const std::vector<Group>& groups, const char* colour, Fn&& range) {
    // `range` sets y0 and y1 for a group and returns false when the group has nothing to show. It
    // must test the group's counter, as extremes without measurements are plain zeros.
    std::string d;
    for (const Group& g : groups) {
        double y0 = 0, y1 = 0;
        if (!range(g, y0, y1)) continue;
        // Pixels grow downward, so the larger value mostly has the smaller y; sorting here lets
        // callers give the two in either order.
        const double top = std::min(y0, y1), bottom = std::max(y0, y1);
        // One pixel is added at each end, so that equal values leave a dot 2 px high and not an
        // empty line. A stroke 2 px wide around x0 + 1 covers x0 to x0 + 2.
        append(d, {"M", px(g.x0 + 1), " ", px(top - 1), "V", px(bottom + 1)});
    }
    if (!d.empty()) o.path(d, std::string("stroke=\"") + colour + "\" stroke-width=\"2\"");
}

// Filled spans over the runs of groups where pred holds, from y0 to y1.
template <typename Pred>
void spans(Out& o, const std::vector<Group>& groups, double y0, double y1, const char* colour, Pred&& pred) {
    // Neighbouring groups that pass are joined into one rectangle, which leaves no seams inside a
    // long hold or pause.
    std::string d;
    for (std::size_t i = 0; i < groups.size();) {
        if (!pred(groups[i])) {
            ++i;
            continue;
        }
        const double x0 = groups[i].x0;
        // The inner loop leaves i at the first group that fails, or at the end, so no group is
        // tested for a second run.
        double x1 = groups[i].x1;
        while (++i < groups.size() && pred(groups[i])) x1 = std::max(x1, groups[i].x1);
        append(d, {"M", px(x0), " ", px(y0), "H", px(x1), "V", px(y1), "H", px(x0), "Z"});
    }
    if (!d.empty()) o.path(d, std::string("fill=\"") + colour + "\"");
}

// Small downward triangles, 8 pixels wide, where pred holds: centred on the column's first pixel.
template <typename Pred>
void marks(Out& o, const std::vector<Group>& groups, double y, const char* colour, Pred&& pred) {
    // The flat side lies at y - 5 and the tip at y + 1, so y is nearly where the mark points.
    std::string d;
    for (const Group& g : groups)
        if (pred(g)) append(d, {"M", px(g.x0 - 2.5), " ", px(y - 5), "h8l-4 6Z"});
    if (!d.empty()) o.path(d, std::string("fill=\"") + colour + "\"");
}

void draw_intervals(Out& o, const SvgLayout& l, const std::vector<Group>& groups, double polling_rate_hz) {
    const Area& a = l.intervals;
    heading(o, a, "Report intervals: each report's interval (the shortest and longest of each pixel column); pauses between bursts shaded, "
                  "SYN_DROPPED marked red at the top");
    // The shading comes first, so that grid, lines and strokes stay visible over it.
    spans(o, groups, a.top, a.bottom, kGapFill, [](const Group& g) { return g.c.gap; });
    // The axis works in microseconds and its labels are in milliseconds: the tick at 2000 is
    // labelled "2 ms".
    for (const double us : log_ticks(kIntervalAxisLowUs, kIntervalAxisHighUs))
        y_tick(o, a, l.interval_y(us), number_text(us / 1000) + " ms");
    time_axis(o, l, a);
    const double gap_y = l.interval_y(static_cast<double>(kBurstGapUs));
    hline(o, a, gap_y, "#999", " stroke-dasharray=\"6 3\"");
    // The label is fixed text: a change of kBurstGapUs must be carried over to it by hand.
    text(o, a.right - 4, gap_y - 4, "burst gap 50 ms", " text-anchor=\"end\" fill=\"#777\"");
    // Without a positive rate there is no line, and the division below never sees zero. A rate of
    // 1000 Hz puts the line at 1000 us.
    if (polling_rate_hz > 0) {
        const double y = l.interval_y(1e6 / polling_rate_hz);
        hline(o, a, y, kGreen, " stroke-dasharray=\"6 3\"");
        text(o, a.right - 4, y - 4, joined({"polling rate ", thousands(polling_rate_hz), " /s"}), " text-anchor=\"end\" fill=\"#108a30\"");
    }
    strokes(o, groups, kBlue, [&](const Group& g, double& y0, double& y1) {
        // Without this test the zeros of a group with no interval would be drawn at the bottom of
        // the log scale.
        if (g.c.intervals == 0) return false;
        y0 = l.interval_y(static_cast<double>(g.c.interval_min_us));
        y1 = l.interval_y(static_cast<double>(g.c.interval_max_us));
        return true;
    });
    marks(o, groups, a.top + 6, kRed, [](const Group& g) { return g.c.dropped > 0; });
    frame(o, a);
}

void draw_rate(Out& o, const SvgLayout& l, const std::vector<Group>& groups, double polling_rate_hz) {
    const Area& a = l.rate;
    heading(o, a, "Polling rate over windows of 100 ms (the window's busy intervals over their sum), reports a second");
    // The ticks stand at the standard rates instead of round decades, so that a steady mouse's
    // strokes lie on a labelled line.
    for (const int hz : kStandardRatesHz) y_tick(o, a, l.rate_y(hz), thousands(hz));
    time_axis(o, l, a);
    // Drawn before the strokes, which have the same green, and at half opacity, so that the two
    // can be told apart.
    if (polling_rate_hz > 0) hline(o, a, l.rate_y(polling_rate_hz), kGreen, " stroke-dasharray=\"6 3\" stroke-opacity=\"0.5\"");
    strokes(o, groups, kGreen, [&](const Group& g, double& y0, double& y1) {
        if (g.c.rate_windows == 0) return false;
        y0 = l.rate_y(g.c.rate_min_hz);
        y1 = l.rate_y(g.c.rate_max_hz);
        return true;
    });
    frame(o, a);
}

void draw_counts(Out& o, const SvgLayout& l, const std::vector<Group>& groups, const Figures& f) {
    const Area& a = l.counts;
    heading(o, a, "Counts per report: x (blue) and y (orange), the smallest and largest of each pixel column");
    // One limit for both axes and both signs puts zero in the middle. A largest count of 37 gives
    // 50, with ticks at -40, -20, 0, 20 and 40; the 1 in the list keeps the range from being empty
    // when nothing moved.
    const double lim = nice_ceil(static_cast<double>(std::max<std::int64_t>({f.max_x, f.max_y, 1})));
    // The bottom goes with the low end, since pixels grow downward.
    const LinearScale y(-lim, lim, a.bottom, a.top);
    for (const double v : linear_ticks(-lim, lim, 5)) y_tick(o, a, y(v), number_text(v));
    time_axis(o, l, a);
    strokes(o, groups, kBlue, [&](const Group& g, double& y0, double& y1) {
        if (g.c.reports == 0) return false;
        y0 = y(static_cast<double>(g.c.dx_min));
        y1 = y(static_cast<double>(g.c.dx_max));
        return true;
    });
    // Drawn after x, so the orange covers the blue where both have the same range.
    strokes(o, groups, kOrange, [&](const Group& g, double& y0, double& y1) {
        if (g.c.reports == 0) return false;
        y0 = y(static_cast<double>(g.c.dy_min));
        y1 = y(static_cast<double>(g.c.dy_max));
        return true;
    });
    frame(o, a);
}

void draw_speed(Out& o, const SvgLayout& l, const std::vector<Group>& groups) {
    const Area& a = l.speed;
    heading(o, a, "Speed: counts moved in each window of 100 ms, counts a second");
    double top = 0;
    // The top of the scale comes from the groups themselves, so the fastest window always fits.
    for (const Group& g : groups) top = std::max(top, g.c.speed_windows > 0 ? g.c.speed_max : 0);
    // With no speed at all nice_ceil(0) gives 1, so the scale still has a range and ticks.
    top = nice_ceil(top);
    const LinearScale y(0, top, a.bottom, a.top);
    for (const double v : linear_ticks(0, top, 4)) y_tick(o, a, y(v), thousands(v));
    time_axis(o, l, a);
    strokes(o, groups, kPurple, [&](const Group& g, double& y0, double& y1) {
        if (g.c.speed_windows == 0) return false;
        y0 = y(g.c.speed_min);
        y1 = y(g.c.speed_max);
        return true;
    });
    frame(o, a);
}

void draw_buttons(Out& o, const SvgLayout& l, const std::vector<Group>& groups, const Figures& f) {
    const Area& a = l.buttons;
    // Named: a literal split over two lines inside the list would read as a missing comma.
    constexpr const char* kSuspectPart =
        " ms after its release), suspect (orange mark, a press after a release under 80 ms between holds ";
    // The threshold comes in microseconds and is shown in milliseconds.
    heading(o, a, joined({"Buttons: held (blue), chatter (red mark, a press under ",
                          number_text(static_cast<double>(f.chatter_threshold_us) / 1000), kSuspectPart,
                          std::to_string(kSuspectHoldGaps), " times as long)"}));
    time_axis(o, l, a);
    // svg_layout() reserves the height of one lane for this note when there are no lanes.
    if (l.button_lanes.empty()) text(o, a.left + 8, a.top + 15, "no button pressed", " fill=\"#777\"");
    for (const std::size_t b : l.button_lanes) {
        const double mid = l.lane_y(b);
        text(o, a.left - 6, mid + 4, kButtonNames[b], " text-anchor=\"end\"");
        spans(o, groups, mid - 5, mid + 5, kHeldFill, [b](const Group& g) { return (g.c.buttons[b] & kHeld) != 0; });
        // Tests both bits and wants kSuspect alone: a group that also has chatter is left to the
        // red mark below, which would otherwise cover this one.
        marks(o, groups, mid - 6, kOrange, [b](const Group& g) { return (g.c.buttons[b] & (kSuspect | kChatter)) == kSuspect; });
        marks(o, groups, mid - 6, kRed, [b](const Group& g) { return (g.c.buttons[b] & kChatter) != 0; });
    }
    frame(o, a);
}

void draw_wheels(Out& o, const SvgLayout& l, const std::vector<Group>& groups) {
    const Area& a = l.wheels;
    heading(o, a, "Wheels: detents up or right (above the line) and down or left (below), reversals marked red");
    time_axis(o, l, a);
    // Lane 0 is the vertical wheel; lane 1, if the layout has it, the horizontal one.
    for (int lane = 0; lane < l.wheel_lanes; ++lane) {
        const bool vertical = lane == 0;
        const double mid = a.top + l.wheel_lane_px * (lane + 0.5);
        text(o, a.left - 6, mid + 4, vertical ? "wheel" : "hwheel", " text-anchor=\"end\"");
        hline(o, a, mid, kGrid, "");
        // Each lane has its own scale, so a few horizontal detents are not flattened by many
        // vertical ones. It starts at 1 to keep the divisions below from zero.
        std::int64_t top = 1;
        for (const Group& g : groups)
            top = std::max({top, vertical ? g.c.wheel_up : g.c.hwheel_right, vertical ? g.c.wheel_down : g.c.hwheel_left});
        // Leaves 4 px free at the lane's edges: a lane of 44 px gives 18 px to either side of the
        // middle.
        const double half = l.wheel_lane_px / 2 - 4;
        strokes(o, groups, "#404040", [&](const Group& g, double& y0, double& y1) {
            const std::int64_t pos = vertical ? g.c.wheel_up : g.c.hwheel_right;
            const std::int64_t neg = vertical ? g.c.wheel_down : g.c.hwheel_left;
            if (pos == 0 && neg == 0) return false;
            // With a top of 20, a group with 10 detents up reaches 9 px above the middle. Both
            // directions make one stroke through the middle line.
            y0 = mid - half * static_cast<double>(pos) / static_cast<double>(top);
            y1 = mid + half * static_cast<double>(neg) / static_cast<double>(top);
            return true;
        });
        marks(o, groups, mid - half, kRed, [vertical](const Group& g) { return vertical ? g.c.wheel_reversal : g.c.hwheel_reversal; });
    }
    frame(o, a);
}

void draw_histogram(Out& o, const SvgLayout& l, const IntervalFigures& in) {
    const Area& a = l.histogram;
    heading(o, a, joined({"Interval histogram (", thousands(static_cast<double>(in.count)), " intervals)"}));
    // Starting at 1 keeps the division below valid for an empty histogram.
    std::uint64_t top = 1;
    for (const auto c : in.histogram) top = std::max(top, c);
    const double w = (a.right - a.left) / static_cast<double>(kHistogramBins);
    std::string d;
    for (std::size_t b = 0; b < kHistogramBins; ++b) {
        if (in.histogram[b] == 0) continue;
        // A bin with a single interval beside one with thousands still gets a bar of 1 px.
        const double h = std::max(1.0, (a.bottom - a.top) * static_cast<double>(in.histogram[b]) / static_cast<double>(top));
        const double x = a.left + w * static_cast<double>(b);
        // The minus sign is written in the path itself, which works because h is 1 or more. One
        // pixel is left free on either side of the bar.
        append(d, {"M", px(x + 1), " ", px(a.bottom), "v-", px(h), "h", px(w - 2), "v", px(h), "Z"});
    }
    if (!d.empty()) o.path(d, std::string("fill=\"") + kBlue + "\"");
    // Fixed text under the middle of bins 0, 4, 8, 12 and 16: it has to be changed along with the
    // histogram's bins.
    static constexpr const char* kLabels[] = {"0.125", "0.5", "2", "8", "32 ms"};
    for (std::size_t i = 0; i < 5; ++i)
        text(o, a.left + w * (4.0 * static_cast<double>(i) + 0.5), a.bottom + 13, kLabels[i], " text-anchor=\"middle\"");
    // Intervals outside the bins would otherwise go unseen. The layout keeps 30 px under the
    // histogram, which holds this line.
    if (in.below_histogram + in.above_histogram > 0)
        text(o, a.left, a.bottom + 28, joined({"under 0.106 ms ", std::to_string(in.below_histogram), ", 38.055 ms and over ", std::to_string(in.above_histogram)}));
    frame(o, a);
}

}  // namespace

double SvgLayout::x_of(std::int64_t t_us) const {
    // Time 0 lies at 80 and span_us at 1180. span_us must not be 0; svg_layout() sees to that.
    return kLeft + (kRight - kLeft) * static_cast<double>(t_us) / static_cast<double>(span_us);
}
double SvgLayout::interval_y(double us) const {
    // The bottom is given as the low end, so longer intervals lie higher. LogScale clamps, so a
    // value beyond the axis is drawn on its edge.
    return LogScale(kIntervalAxisLowUs, kIntervalAxisHighUs, intervals.bottom, intervals.top)(us);
}
double SvgLayout::rate_y(double hz) const { return LogScale(kRateAxisLowHz, kRateAxisHighHz, rate.bottom, rate.top)(hz); }
// The middle of the button's lane. A button without a lane gets 0, the picture's top edge, so ask
// only for those in button_lanes.
double SvgLayout::lane_y(std::size_t button) const {
    for (std::size_t i = 0; i < button_lanes.size(); ++i)
        if (button_lanes[i] == button) return buttons.top + lane_px * (static_cast<double>(i) + 0.5);
    return 0;
}

SvgLayout svg_layout(const Figures& f, const Timeline& timeline, const SourceInfo& source) {
    SvgLayout l;
    l.width = kWidth;
    // The later of the two ends, so that no column starts past the right edge; 1 at least, as
    // positions are divided by it.
    l.span_us = std::max<std::int64_t>({f.duration_us, timeline.end_us(), 1});
    // The report is built here just to count its wrapped lines, on which the position of all the
    // plots depends.
    const std::size_t lines = table_lines(text_report(f, source)).size();
    l.table = {20, 66, 780, 66 + kLineStepPx * static_cast<double>(lines) + 6};
    l.histogram = {800, 96, kRight, 276};
    // The plots start under the taller of table and histogram. Twenty lines end the table at 66 +
    // 260 + 6 = 332, below the histogram's 306, so the first plot starts at 368.
    double y = std::max(l.table.bottom, l.histogram.bottom + 30) + 36;
    // Places an area at y and moves y past it. The 48 px between plots hold the time labels of one
    // and the heading of the next, and the order of the calls is the order on the page.
    const auto next = [&](Area& a, double height) {
        a = {kLeft, y, kRight, y + height};
        y = a.bottom + 48;
    };
    next(l.intervals, 220);
    next(l.rate, 120);
    next(l.counts, 140);
    next(l.speed, 100);
    // Just the buttons that were pressed get a lane, in the order of their index.
    for (std::size_t b = 0; b < kButtons; ++b)
        if (f.buttons[b].presses > 0) l.button_lanes.push_back(b);
    l.lane_px = 24;
    // Needs button_lanes complete, as the number of lanes gives the height.
    next(l.buttons, l.lane_px * static_cast<double>(std::max<std::size_t>(l.button_lanes.size(), 1)));
    // The second lane is there when the horizontal wheel moved at all, by detents or by
    // high-resolution units.
    l.wheel_lanes = f.horizontal.detents_positive + f.horizontal.detents_negative + f.horizontal.hi_res_units > 0 ? 2 : 1;
    l.wheel_lane_px = 44;
    next(l.wheels, l.wheel_lane_px * l.wheel_lanes);
    // y already stands 48 px under the last plot; taking 16 back leaves a margin of 32 px, enough
    // for its time labels.
    l.height = static_cast<int>(y - 16);
    return l;
}

std::string svg_report(const Figures& f, const Timeline& timeline, const SourceInfo& source, double polling_rate_hz) {
    const SvgLayout l = svg_layout(f, timeline, source);
    const std::vector<Group> groups = groups_of(timeline, l);
    Out o;
    o.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\" "
          "font-family=\"sans-serif\" font-size=\"11\" fill=\"#222\">\n",
          l.width, l.height, l.width, l.height);
    // The device's name, or the path of the source when it has none. Escaped where it is written,
    // in <title> and in the visible heading.
    const std::string title = joined({"mousetest diagnosis: ", source.device.empty() ? source.path : source.device, ", ",
                                      seconds_text(static_cast<double>(f.duration_us) / 1e6), " recorded"});
    o.raw("<title>");
    o.raw(xml_text(title));
    // The JSON report travels inside the picture without being drawn, so the full lists that the
    // table cuts short can still be read from it.
    o.raw("</title>\n<metadata id=\"figures\">");
    o.raw(xml_text(json_report(f, source)));
    o.raw("</metadata>\n");
    // The white ground has to come before all the visible elements, or it would cover them.
    o.put("<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n", l.width, l.height);
    text(o, 20, 28, title, " font-size=\"18\" font-weight=\"bold\"");
    char span[160];
    std::snprintf(span, sizeof span,
                  "from 0 s to %.6f s: %" PRIu64 " events, %" PRIu64 " motion reports; times from the first event",
                  static_cast<double>(f.duration_us) / 1e6, f.events, f.motion_reports);
    text(o, 20, 48, span);

    o.raw("<g font-family=\"monospace\">\n");
    double ty = l.table.top + 10;
    for (const std::string& line : table_lines(text_report(f, source))) {
        // Spaces kept on each element: a browser does not take them from the group.
        if (!line.empty()) text(o, l.table.left, ty, line, " xml:space=\"preserve\"");
        // A blank line draws nothing but still takes its step, since svg_layout() counted it.
        ty += kLineStepPx;
    }
    o.raw("</g>\n");
    draw_histogram(o, l, f.intervals);
    draw_intervals(o, l, groups, polling_rate_hz);
    draw_rate(o, l, groups, polling_rate_hz);
    draw_counts(o, l, groups, f);
    draw_speed(o, l, groups);
    draw_buttons(o, l, groups, f);
    draw_wheels(o, l, groups);
    o.raw("</svg>\n");
    // str() gives a reference to a member, so a plain return would copy the whole document.
    return std::move(o.str());
}

// Escapes text for the content of an element. Quotes are left as they are, so the result is not
// meant for attribute values. Bytes that are not well-formed UTF-8 become '?', so that a strange
// device name cannot spoil the document's encoding.
std::string xml_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            // Among the control characters just newline and tab are kept; a carriage return
            // becomes '?' with the rest.
            if (c == '&') out += "&amp;";
            else if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) out += '?';
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, each continuation 10xxxxxx, no
        // overlong form, no surrogate, nothing past U+10FFFF.
        const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
        // The length is tested before the loop reads ahead, so a sequence cut off at the end of
        // the text is refused, not read past.
        bool ok = n != 0 && c <= 0xF4 && i + n <= s.size();
        // The lead's payload bits, to which each continuation adds six: E2 82 AC goes from 0x2
        // over 0x82 to 0x20AC.
        std::uint32_t cp = n == 4 ? c & 0x07U : n == 3 ? c & 0x0FU : c & 0x1FU;
        for (std::size_t k = 1; ok && k < n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = cp << 6 | (cc & 0x3FU);
        }
        ok = ok && !(n == 3 && cp < 0x800) && !(n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            // Only one byte is skipped, so that a good character right after a bad lead survives:
            // C3 41 becomes "?A".
            out += '?';
            ++i;
        }
    }
    return out;
}

}  // namespace diagnosis::plot
