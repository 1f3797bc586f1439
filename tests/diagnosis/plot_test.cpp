// The plotting module: columns that keep every spike however far a long recording is
// decimated, buttons held across columns, the live ring's window, the axes, and text made
// safe for XML.
#include <gtest/gtest.h>

#include <optional>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/plot_columns.h"
#include "diagnosis/plot_scale.h"
#include "diagnosis/plot_svg.h"
#include "reference.h"

namespace diagnosis_test {
namespace {

using diagnosis::plot::Column;

// Feeds records through a diagnosis into the recorder, as --analyze does.
void feed(diagnosis::DiagnosisObserver& recorder, const Records& r) {
    diagnosis::MouseDiagnosis d;
    d.set_observer(&recorder);
    for (const input_event& e : r) d.add_event(e);
}

TEST(Timeline, ALongRecordingKeepsItsOneSpikeAndItsHeldButtonInFewColumns) {
    // 1,000 s at 1,000 reports a second, one interval of 45 ms at 500 s; the left button held
    // from 100 s to 200 s.
    Records r;
    std::int64_t t = 0;
    for (int i = 0; i < 1'000'000; ++i, t += i == 500'000 ? 45'000 : 1000) {
        if (t == 100'000'000) button(r, t, BTN_LEFT, true);
        if (t == 200'000'000) button(r, t, BTN_LEFT, false);
        motion(r, t, i % 2 ? 5 : -7, 1);
    }
    diagnosis::plot::Timeline timeline(1024, 1000);
    feed(timeline, r);
    timeline.finish();
    const auto& cols = timeline.columns();
    ASSERT_LE(cols.size(), 1024U);
    ASSERT_GE(cols.size(), 512U);
    const std::int64_t spike_us = 500'045'000;  // the report ending it
    std::uint64_t reports = 0;
    for (std::size_t k = 0; k < cols.size(); ++k) {
        SCOPED_TRACE(k);
        const Column& c = cols[k];
        const std::int64_t from = static_cast<std::int64_t>(k) * timeline.step_us(), to = from + timeline.step_us();
        reports += c.reports;
        EXPECT_EQ(c.interval_max_us, spike_us >= from && spike_us < to ? 45'000 : 1000);
        EXPECT_EQ(c.interval_min_us, 1000);
        EXPECT_EQ(c.dx_min, -7);
        EXPECT_EQ(c.dx_max, 5);
        EXPECT_EQ(c.count_max, 7);
        const bool held = to > 100'000'000 && from <= 200'000'000;
        EXPECT_EQ((c.buttons[0] & diagnosis::plot::kHeld) != 0, held);
        EXPECT_EQ(c.rate_windows > 0, true);
    }
    EXPECT_EQ(reports, 1'000'000U);
}

// The rate plot is of the intervals the polling rate is made of: a report of 2 or more counts
// ends one; a gentle hand's reports and the terminal's (stamped when read) end none.
TEST(Timeline, TheRateIsOfTheBusyIntervalsAsThePollingRateIs) {
    const struct {
        const char* name;
        diagnosis::Stamps stamps;
        int dx;
        bool rate;
    } cases[] = {
        {"busy", diagnosis::Stamps::kBySource, 3, true},
        {"gentle", diagnosis::Stamps::kBySource, 1, false},
        {"stamped when read", diagnosis::Stamps::kWhenRead, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        for (std::int64_t t = 0; t <= 300'000; t += 1000) motion(r, t, c.dx, 0);
        diagnosis::MouseDiagnosis d(diagnosis::kDefaultChatterUs, c.stamps);
        diagnosis::plot::Timeline timeline(4096, 1000);
        d.set_observer(&timeline);
        for (const input_event& e : r) d.add_event(e);
        timeline.finish();
        std::uint32_t intervals = 0, windows = 0;
        for (const Column& col : timeline.columns()) {
            intervals += col.intervals;
            windows += col.rate_windows;
            if (col.rate_windows > 0) {
                EXPECT_NEAR(col.rate_min_hz, 1000, 1e-9);
            }
        }
        EXPECT_EQ(intervals, 300U) << "every interval is plotted";
        EXPECT_EQ(windows, c.rate ? 4U : 0U);
        EXPECT_EQ(d.figures().intervals.polling_rate_hz > 0, c.rate);
    }
}

// A button's marks are the diagnosis's counts: chatter at the press after a gap under 25 ms;
// suspect at the press after a short release between two holds four times as long, marked
// once the second hold has lasted that long, released or not.
TEST(Timeline, ButtonMarksAreWhereTheDiagnosisCountedThem) {
    using diagnosis::plot::kChatter;
    using diagnosis::plot::kSuspect;
    constexpr std::int64_t kPressUs = 450'000;  // the second press, after a release at 400 ms
    const struct {
        const char* name;
        std::int64_t first_release_us;  // the first press at 0
        std::int64_t press_us;
        std::optional<std::int64_t> release_us;  // none: still held at the end
        std::uint8_t mark;
    } cases[] = {
        {"a release inside one hold", 400'000, kPressUs, 900'000, kSuspect},
        {"still held long enough", 400'000, kPressUs, std::nullopt, kSuspect},
        {"the hold after it too short", 400'000, kPressUs, 500'000, 0},
        {"fast clicks, holds as long as the gap", 60'000, 110'000, 170'000, 0},
        {"a bounce", 400'000, 410'000, 900'000, kChatter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Records r;
        button(r, 0, BTN_LEFT, true);
        button(r, c.first_release_us, BTN_LEFT, false);
        button(r, c.press_us, BTN_LEFT, true);
        if (c.release_us) button(r, *c.release_us, BTN_LEFT, false);
        motion(r, 1'000'000, 1, 0);  // the end of the recording
        diagnosis::MouseDiagnosis d;
        diagnosis::plot::Timeline timeline(4096, 1000);
        d.set_observer(&timeline);
        for (const input_event& e : r) d.add_event(e);
        const auto& cols = timeline.columns();
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const auto want = static_cast<std::int64_t>(k) == c.press_us / 1000 ? c.mark : 0;
            EXPECT_EQ(cols[k].buttons[0] & (kChatter | kSuspect), want) << "column " << k;
        }
        EXPECT_EQ(d.figures().buttons[0].suspect, c.mark == kSuspect ? 1U : 0U);
        EXPECT_EQ(d.figures().buttons[0].chatter, c.mark == kChatter ? 1U : 0U);
    }
}

TEST(RecentColumns, KeepsTheLatestColumnsAndForgetsOnReset) {
    diagnosis::plot::RecentColumns recent(72, 10'000'000);
    Records r;
    for (std::int64_t t = 0; t <= 15'000'000; t += 1000) motion(r, t, 1, 0);
    diagnosis::MouseDiagnosis d;
    d.set_observer(&recent);
    for (const input_event& e : r) d.add_event(e);
    // 15 s is column 108 (of 10 s / 72 each); the ring holds 37 to 108.
    ASSERT_EQ(recent.newest(), 108);
    EXPECT_EQ(recent.at(36), nullptr);
    EXPECT_EQ(recent.at(109), nullptr);
    for (std::int64_t k = 37; k < 108; ++k) {
        ASSERT_NE(recent.at(k), nullptr) << k;
        EXPECT_GE(recent.at(k)->reports, 138U) << k;
        EXPECT_LE(recent.at(k)->reports, 139U) << k;
    }
    d.reset();
    recent.reset();
    EXPECT_FALSE(recent.newest());
    for (const input_event& e : Records{ev(20'000'000, EV_REL, REL_X, 1), ev(20'000'000, EV_SYN, SYN_REPORT, 0)}) d.add_event(e);
    EXPECT_EQ(recent.newest(), 0) << "times start again at the reset";
}

TEST(PlotScale, RoundEndsAndTicks) {
    for (const auto& [v, want] : {std::pair{0.3, 0.5}, {1.0, 1.0}, {1.01, 2.0}, {7.0, 10.0}, {0.0, 1.0}, {127.0, 200.0}})
        EXPECT_DOUBLE_EQ(diagnosis::plot::nice_ceil(v), want) << v;
    EXPECT_EQ(diagnosis::plot::log_ticks(100, 60'000),
              (std::vector<double>{100, 200, 500, 1000, 2000, 5000, 10'000, 20'000, 50'000}));
    EXPECT_EQ(diagnosis::plot::linear_ticks(-5, 5, 5), (std::vector<double>{-4, -2, 0, 2, 4}));
    const diagnosis::plot::LogScale y(100, 10'000, 200, 0);
    EXPECT_DOUBLE_EQ(y(1000), 100);
    EXPECT_DOUBLE_EQ(y(0), 200) << "nothing leaves the axis";
    EXPECT_DOUBLE_EQ(y(1e9), 0);
}

// The figures table's lines wrap to 112 characters, a long name with no space in it and bytes
// that are not UTF-8 (which look like a character's continuation) too.
TEST(SvgTable, LongLinesWrapWhateverTheyHold) {
    diagnosis::MouseDiagnosis d;
    diagnosis::plot::Timeline timeline;
    d.set_observer(&timeline);
    Records r;
    motion(r, 0, 1, 0);
    for (const input_event& e : r) d.add_event(e);
    // The second's \xc3\xa9 lies across the 112th byte of the first line's second piece (which
    // the line's last space began: "    (xxx...").
    const std::string accented = std::string(106, 'x') + "\xc3\xa9" + std::string(150, 'y');
    for (const std::string& device : {std::string(300, '\x91'), accented}) {
        const std::string svg = diagnosis::plot::svg_report(d.figures(), timeline, diagnosis::SourceInfo{"m.rec", device, {}}, 0);
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = svg.find("xml:space=\"preserve\">", at)) != std::string::npos; ++lines) {
            at = svg.find('>', at) + 1;
            EXPECT_LE(svg.find("</text>", at) - at, 112U);
        }
        EXPECT_GT(lines, 10U);
        if (device == accented) {
            EXPECT_NE(svg.find(">    \xc3\xa9yyy"), std::string::npos) << "the character goes whole to the next line";
        }
    }
}

TEST(XmlText, EscapesAndReplacesWhatIsNotText) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<b>&c", "a&lt;b&gt;&amp;c"},
        {"tab\tnl\n", "tab\tnl\n"},
        {"\x01\x1f\x7f", "???"},
        {"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xb1", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x96\xb1"},
        {"\xc3", "?"},                  // cut short
        {"\xc0\xaf", "??"},             // overlong
        {"\xe0\x80\xaf", "???"},        // overlong
        {"\xed\xa0\x80", "???"},        // a surrogate
        {"\xf4\x90\x80\x80", "????"},   // past U+10FFFF
        {"\xff", "?"},
        {"\x80x", "?x"},
    };
    for (const auto& c : cases) EXPECT_EQ(diagnosis::plot::xml_text(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace diagnosis_test
