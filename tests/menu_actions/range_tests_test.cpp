// "Set X Range" and "Set Y Range" run on the headless host, and the range mode they leave
// the main loop in.
#include <gtest/gtest.h>

#include <algorithm>

#include "scenario.h"

namespace {

using namespace menu_scenario;

constexpr std::uint64_t t0 = kMainScreenUs;

// Typed keys land 20 ms apart: the moment just before the last of them.
std::uint64_t before_last_key(std::uint64_t typed_at, std::string_view keys) {
    return typed_at + ms(20) * (keys.size() - 1) - ms(10);
}

bool has(const std::vector<std::string>& calls, const char* call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// 500 then 100: the range comes out as 100 to 500, and range mode is on.
TEST(RangeTests, SetXRangeOrdersTheValuesAndEntersRangeMode) {
    ProgramRun run;
    click_entry(run, t0, 4);
    run.host().type_at(t0 + ms(200), "500\r100\r");
    Snapshot typing, after;
    snapshot_at(run, before_last_key(t0 + ms(200), "500\r100\r"), typing);
    snapshot_at(run, t0 + ms(600), after);
    bool text_cursor_after = true;
    run.host().call_at(t0 + ms(600), [&] { text_cursor_after = run.machine().cursor_visible(); });
    run.host().type_at(t0 + ms(1000), "q");
    run.host().close_at(t0 + ms(2000));
    run.run();

    EXPECT_EQ(typing.text(15, 21, 30), "Set X Range Of Cursor Location");
    EXPECT_EQ(typing.attr(15, 21), 15);
    EXPECT_EQ(typing.text(15, 23, 12), "    Minimum=");
    EXPECT_EQ(typing.text(32, 23, 8), "Maximum=");
    EXPECT_EQ(typing.text(15, 24, 31), "Range : 0 (Min.) --- 632 (Max.)");
    EXPECT_EQ(typing.attr(15, 24), 12);
    EXPECT_EQ(typing.text(27, 23, 3), "500");
    EXPECT_EQ(typing.text(40, 23, 3), "100");

    EXPECT_EQ(after.text(3, 21, 51), std::string(51, ' '));
    EXPECT_EQ(after.text(3, 22, 41), "          You Can Do Set Y Range Function");
    EXPECT_EQ(after.text(3, 23, 51), std::string(51, ' '));
    EXPECT_EQ(after.attr(13, 22), 12);
    EXPECT_EQ(after.text(3, 24, 44), "        Press Mouse RIGHT Key To Reset Range");
    EXPECT_EQ(after.attr(11, 24), 14);
    EXPECT_EQ(after.text(65, 7, 5), "Range");
    EXPECT_EQ(after.attr(65, 7), 140);
    EXPECT_EQ(after.text(60, 8, 15), "X  100  TO  500");
    EXPECT_EQ(after.text(60, 9, 15), "Y    0  TO  192");
    EXPECT_FALSE(text_cursor_after);
    EXPECT_TRUE(contains_run(
        calls(run, t0, t0 + ms(600)),
        {"hide", "shape 15,0", "hide", "xrange 100,500", "yrange 0,192", "show", "show", "show"}));
    // Range mode swallows the q.
    EXPECT_FALSE(has(calls(run, t0 + ms(600), t0 + ms(1900)), "reset"));
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

// In range mode only the other range entry is accepted and Q is dropped; the right button
// restores the full range and the plain "Range", and then Q quits again.
TEST(RangeTests, RangeModeRefusesTheRestUntilTheRightButton) {
    ProgramRun run;
    click_entry(run, t0, 4);
    run.host().type_at(t0 + ms(200), "100\r500\r");
    Snapshot settled, refused, reset;
    snapshot_at(run, t0 + ms(700), settled);
    click_entry(run, t0 + ms(800), 0);
    click_entry(run, t0 + ms(1000), 4);
    click_entry(run, t0 + ms(1100), 11);  // "Exit"
    run.host().type_at(t0 + ms(1200), "q");
    run.host().cell_at(t0 + ms(1300), box_col(4), box_row(4), 0);  // back where it was
    snapshot_at(run, t0 + ms(1400), refused);
    click(run, t0 + ms(1500), box_col(4), box_row(4), kRight);
    snapshot_at(run, t0 + ms(1700), reset);
    run.host().type_at(t0 + ms(1900), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());

    // Nothing at all happened for the refused clicks and the q.
    EXPECT_EQ(settled.bytes, refused.bytes);
    for (const auto& c : calls(run, t0 + ms(700), t0 + ms(1500)))
        EXPECT_TRUE(c == "hide" || c == "show") << c;  // only the position panel's brackets

    EXPECT_EQ(reset.text(65, 7, 5), "Range");
    EXPECT_EQ(reset.attr(65, 7), 7);
    EXPECT_EQ(reset.text(60, 8, 15), "X    0  TO  632");
    EXPECT_EQ(reset.text(60, 9, 15), "Y    0  TO  192");
    EXPECT_TRUE(contains_run(calls(run, t0 + ms(1500), t0 + ms(1700)),
                             {"hide", "hide", "xrange 0,632", "yrange 0,192", "show"}));
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

// X, then Y, then X again: each keeps the other axis's range; the right button restores both.
TEST(RangeTests, TheTwoRangeEntriesAlternate) {
    ProgramRun run;
    click_entry(run, t0, 4);
    run.host().type_at(t0 + ms(200), "100\r500\r");
    Snapshot after_x, after_y, after_reset;
    snapshot_at(run, t0 + ms(700), after_x);
    click_entry(run, t0 + ms(800), 5);
    run.host().type_at(t0 + ms(1000), "150\r50\r");
    snapshot_at(run, t0 + ms(1400), after_y);
    click_entry(run, t0 + ms(1600), 4);
    run.host().type_at(t0 + ms(1800), "200\r300\r");
    click(run, t0 + ms(2400), 30, 15, kRight);  // inside both ranges
    snapshot_at(run, t0 + ms(2550), after_reset);
    run.host().type_at(t0 + ms(2600), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());

    // The highlight follows the range entry that ran last, and goes with range mode.
    constexpr int kBorder = 3, kHighlighted = 3 ^ 0x7F;
    EXPECT_EQ(after_x.attr(2, box_row(4)), kHighlighted);
    EXPECT_EQ(after_x.attr(2, box_row(5)), kBorder);
    EXPECT_EQ(after_y.attr(2, box_row(4)), kBorder);
    EXPECT_EQ(after_y.attr(2, box_row(5)), kHighlighted);
    EXPECT_EQ(after_reset.attr(2, box_row(4)), kBorder);
    EXPECT_EQ(after_reset.attr(2, box_row(5)), kBorder);
    EXPECT_EQ(after_reset.text(3, 24, 21), "Press 'Q' key to QUIT");

    EXPECT_TRUE(contains_run(calls(run, t0 + ms(800), t0 + ms(1400)),
                             {"hide", "xrange 100,500", "yrange 50,150", "show"}));
    EXPECT_EQ(after_y.text(3, 22, 41), "          You Can Do Set X Range Function");
    EXPECT_EQ(after_y.text(60, 8, 15), "X  100  TO  500");
    EXPECT_EQ(after_y.text(60, 9, 15), "Y   50  TO  150");
    EXPECT_TRUE(contains_run(calls(run, t0 + ms(1600), t0 + ms(2400)),
                             {"hide", "xrange 200,300", "yrange 50,150", "show"}));
    EXPECT_TRUE(contains_run(calls(run, t0 + ms(2400), t0 + ms(2600)),
                             {"hide", "xrange 0,632", "yrange 0,192", "show"}));
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

// A range that starts inside a cell: the pointer at its left edge reads the minimum, not the
// cell's first pixel (100, in cell 13, rather than 96).
TEST(RangeTests, ThePositionReadsInsideTheRange) {
    ProgramRun run;
    click_entry(run, t0, 4);
    run.host().type_at(t0 + ms(200), "100\r500\r");
    run.host().cell_at(t0 + ms(700), 1, 10, 0);
    std::string panel;
    int cell = 0;
    run.host().call_at(t0 + ms(800), [&] {
        panel = run.text(61, 13, 14);
        cell = run.machine().mouse().drawn_cell();
    });
    run.host().close_at(t0 + ms(900));
    run.run();
    EXPECT_EQ(panel, "X  100  Y   72");
    EXPECT_EQ(cell % 80, 12);  // the mouse cursor in column 13
}

// Values above the screen are limited to it: "1000" also ends the field without Enter, and
// the Enter that follows takes the maximum's default.
TEST(RangeTests, ValuesAreLimitedToTheScreen) {
    struct Case {
        int entry;
        const char* keys;
        const char* range_call;
    } cases[] = {
        {4, "700\r1000\r", "xrange 632,632"},
        {4, "1000\r", "xrange 632,632"},
        {5, "1000\r", "yrange 192,192"},
        {4, "\r\r", "xrange 0,632"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ProgramRun run;
        click_entry(run, t0, c.entry);
        run.host().type_at(t0 + ms(200), c.keys);
        run.host().close_at(t0 + ms(700));
        run.run();
        EXPECT_TRUE(has(calls(run, t0, t0 + ms(700)), c.range_call));
    }
}

}  // namespace
