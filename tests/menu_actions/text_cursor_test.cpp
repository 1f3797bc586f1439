// "Text Cursor" run on the headless host: the grid of all 256 codes, the choice of one as
// the driver's text cursor, and "Reset" undoing it.
#include <gtest/gtest.h>

#include <algorithm>

#include "scenario.h"

namespace {

using namespace menu_scenario;

constexpr std::uint64_t t0 = kMainScreenUs;
// The picker waits 768 ms before it draws; by then it is up.
constexpr std::uint64_t kPickerUs = t0 + ms(1000);

std::vector<std::string> text_cursor_calls(const std::vector<std::string>& all) {
    std::vector<std::string> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [](const std::string& c) { return c.rfind("textcur", 0) == 0; });
    return out;
}

// The right button leaves without a choice, and the main screen comes back exactly as it was
// before the click, box 6 not highlighted.
TEST(TextCursor, TheGridShowsEveryCodeAsItsGlyph) {
    ProgramRun run;
    Snapshot main_screen, picker, rebuilt;
    snapshot_at(run, t0 - ms(100), main_screen);  // the mouse cursor at the centre, (41, 13)
    click_entry(run, t0, 6);
    snapshot_at(run, kPickerUs, picker);
    bool shown = false;
    run.host().call_at(kPickerUs, [&] { shown = run.machine().mouse().cursor_shown(); });
    click(run, kPickerUs + ms(100), 41, 13, kRight);
    snapshot_at(run, kPickerUs + ms(250), rebuilt);
    run.host().type_at(kPickerUs + ms(300), "q");
    EXPECT_EQ(run.run(), 0);

    for (int code = 0; code < 256; ++code) {
        const int col = 5 * (code % 16) + 3, row = code / 16 + 4;
        ASSERT_EQ(static_cast<std::uint8_t>(picker.text(col, row, 1)[0]), code) << code;
        ASSERT_EQ(picker.attr(col, row), 10) << code;
        ASSERT_EQ(picker.text(col + 1, row, 4), "    ") << code;
    }
    EXPECT_EQ(picker.text(1, 1, 1), " ");
    EXPECT_EQ(picker.attr(1, 1), 10);
    EXPECT_EQ(picker.text(23, 2, 36), "***** Select TEXT Mouse Cursor *****");
    EXPECT_EQ(picker.attr(23, 2), 12);
    EXPECT_EQ(picker.text(21, 21, 40), "Press LEFT Key To Select The Text Cursor");
    EXPECT_EQ(picker.attr(21, 21), 11);
    EXPECT_EQ(picker.text(21, 23, 36), "    Press RIGHT Key To Quit The Mode");
    EXPECT_TRUE(shown);
    EXPECT_TRUE(text_cursor_calls(calls(run, t0, kPickerUs + ms(300))).empty());
    EXPECT_EQ(rebuilt.bytes, main_screen.bytes);
    // The right button ended it: the range is applied again with the rebuilt screen.
    EXPECT_TRUE(contains_run(calls(run, kPickerUs + ms(100), kPickerUs + ms(300)),
                             {"hide", "xrange 0,632", "yrange 0,192", "show", "show"}));
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

// A fresh left press on a character chooses it; the click that opened the picker, blank
// columns, cells outside the grid and the right button choose nothing. A key typed meanwhile
// waits for the main loop.
TEST(TextCursor, OnlyAFreshPressOnACharacterChooses) {
    struct Press {
        std::uint64_t t_us;
        int col, row;
        std::uint8_t buttons;
    };
    struct Case {
        const char* what;
        bool hold_opening_click;
        std::vector<Press> presses;
        std::vector<std::string> chosen;
    } cases[] = {
        {"code 0 at column 3 of row 4", false, {{kPickerUs, 3, 4, kLeft}}, {"textcur 0,0,0x2f00"}},
        {"code 255 at column 78 of row 19",
         false,
         {{kPickerUs, 78, 19, kLeft}},
         {"textcur 0,0,0x2fff"}},
        {"the opening click, held and slid onto a character",
         true,
         {{kPickerUs, 3, 4, kLeft}, {kPickerUs + ms(50), 3, 4, 0}},
         {}},
        {"a blank column uses up the press",
         false,
         {{kPickerUs, 4, 4, kLeft},
          {kPickerUs + ms(30), 3, 4, kLeft},
          {kPickerUs + ms(50), 3, 4, 0}},
         {}},
        {"outside the grid",
         false,
         {{kPickerUs, 3, 20, kLeft}, {kPickerUs + ms(50), 3, 20, 0}},
         {}},
        {"both buttons at once", false, {{kPickerUs, 3, 4, kLeft | kRight}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run;
        if (c.hold_opening_click)
            run.host().cell_at(t0, box_col(6), box_row(6), kLeft);
        else
            click_entry(run, t0, 6);
        run.host().type_at(kPickerUs - ms(50), "q");
        for (const auto& p : c.presses) run.host().cell_at(p.t_us, p.col, p.row, p.buttons);
        click(run, kPickerUs + ms(200), 60, 22, kRight);  // ends it if still running
        EXPECT_EQ(run.run(), 0);

        EXPECT_EQ(text_cursor_calls(calls(run, t0, kPickerUs + ms(400))), c.chosen);
        // The q was left for the main loop: the program ends only after the picker.
        const auto& trace = run.host().trace();
        const auto last_reset = std::find_if(trace.rbegin(), trace.rend(), [](const auto& e) {
            return e.intno == 0x33 && e.in.ax == 0;
        });
        ASSERT_NE(last_reset, trace.rend());
        EXPECT_GE(last_reset->t_us, kPickerUs);
        EXPECT_TRUE(run.host().bracket_faults().empty());
    }
}

// The chosen character shows as the mouse cursor, white on green, until "Reset" resets the
// driver.
TEST(TextCursor, ResetUndoesTheChosenCursor) {
    ProgramRun run;
    click_entry(run, t0, 6);
    click(run, kPickerUs, 8, 8);  // code 16 x 4 + 1, "A"
    run.host().cell_at(kPickerUs + ms(200), 60, 21, 0);
    std::uint16_t chosen_cell = 0, after_reset = 0;
    auto drawn = [&run] {
        const int cell = run.machine().mouse().drawn_cell();
        const auto& b = run.machine().video().bytes();
        return cell < 0
                   ? 0
                   : static_cast<std::uint16_t>(b[static_cast<std::size_t>(cell * 2)] |
                                                b[static_cast<std::size_t>(cell * 2 + 1)] << 8);
    };
    run.host().call_at(kPickerUs + ms(300), [&] { chosen_cell = drawn(); });
    click_entry(run, kPickerUs + ms(400), 0);
    run.host().cell_at(kPickerUs + ms(1400), 60, 21, 0);
    run.host().call_at(kPickerUs + ms(1500), [&] { after_reset = drawn(); });
    run.host().type_at(kPickerUs + ms(1600), "q");
    EXPECT_EQ(run.run(), 0);

    EXPECT_EQ(chosen_cell, 0x2F41);
    EXPECT_NE(after_reset, 0);
    EXPECT_NE(after_reset >> 8, 0x2F);
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

}  // namespace
