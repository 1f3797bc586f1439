// The menu entries "Reset", "Enable Cursor", "Disable Cursor", "Set Cursor Pos." and
// "Read Btn. & Pos." run on the headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "control/shared_state.h"
#include "scenario.h"

namespace {

using namespace menu_scenario;

constexpr std::uint64_t t0 = kMainScreenUs;

// "Reset" and "Enable Cursor": a text, the driver calls, then 768 ms with the cursor shown.
TEST(ResetCursorPosition, PauseEntries) {
    struct Case {
        int entry;
        int col;
        const char* text;
        // The driver calls before the pause, from the main loop's hide and highlight on.
        std::vector<std::string> ending;
    } cases[] = {
        {0,
         18,
         "Initial MOUSE Driver",
         {"hide", "hide", "show", "reset", "hide", "xrange 0,632", "yrange 0,192", "show", "show"}},
        {1, 19, "SHOW MOUSE CURSOR", {"hide", "hide", "show", "show"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ProgramRun run;
        click_entry(run, t0, c.entry);
        Snapshot during;
        snapshot_at(run, t0 + ms(700), during);
        bool shown_during = false, shown_after = false;
        run.host().call_at(t0 + ms(700),
                           [&] { shown_during = run.machine().mouse().cursor_shown(); });
        run.host().call_at(t0 + ms(900),
                           [&] { shown_after = run.machine().mouse().cursor_shown(); });
        run.host().type_at(t0 + ms(1000), "q");
        EXPECT_EQ(run.run(), 0);

        EXPECT_EQ(during.text(c.col, 22, static_cast<int>(std::string(c.text).size())), c.text);
        EXPECT_EQ(during.attr(c.col, 22), 15);
        EXPECT_TRUE(shown_during);
        EXPECT_TRUE(shown_after);
        // Nothing follows the routine's own calls until the pause is over.
        const auto pause = calls(run, t0, t0 + ms(768));
        ASSERT_GE(pause.size(), c.ending.size());
        EXPECT_EQ(std::vector<std::string>(
                      pause.end() - static_cast<std::ptrdiff_t>(c.ending.size()), pause.end()),
                  c.ending);
        EXPECT_TRUE(run.host().bracket_faults().empty());
    }
}

// "Disable Cursor": the cursor stays hidden while the panels follow the mouse, clicks on the
// menu start nothing, and the right button ends it.
TEST(ResetCursorPosition, DisableCursorUntilTheRightButton) {
    ProgramRun run;
    click_entry(run, t0, 2);
    run.host().cell_at(t0 + ms(300), 45, 10, 0);
    click_entry(run, t0 + ms(400), 0);  // "Reset" must not run
    run.host().cell_at(t0 + ms(550), 45, 10, 0);
    click(run, t0 + ms(600), 45, 10, kRight);
    Snapshot during;
    snapshot_at(run, t0 + ms(350), during);
    bool shown_during = true, shown_after = false;
    run.host().call_at(t0 + ms(500), [&] { shown_during = run.machine().mouse().cursor_shown(); });
    run.host().call_at(t0 + ms(700), [&] { shown_after = run.machine().mouse().cursor_shown(); });
    run.host().type_at(t0 + ms(800), "q");
    EXPECT_EQ(run.run(), 0);

    EXPECT_EQ(during.text(19, 22, 17), "HIDE MOUSE CURSOR");
    EXPECT_EQ(during.attr(19, 22), 15);
    EXPECT_EQ(during.text(8, 24, 38), "Press Mouse RIGHT Key To Enable Cursor");
    EXPECT_EQ(during.attr(8, 24), 14);
    EXPECT_EQ(during.text(61, 13, 14), "X  352  Y   72");
    EXPECT_FALSE(shown_during);
    EXPECT_TRUE(shown_after);
    for (const auto& c : calls(run, t0, t0 + ms(700))) EXPECT_NE(c, "reset");
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

// Both buttons pressed on the entry: the right button is already down, so it ends at once.
TEST(ResetCursorPosition, DisableCursorWithTheRightButtonHeldEndsAtOnce) {
    ProgramRun run;
    click(run, t0, box_col(2), box_row(2), kLeft | kRight);
    bool shown = false;
    run.host().call_at(t0 + ms(30), [&] { shown = run.machine().mouse().cursor_shown(); });
    run.host().type_at(t0 + ms(100), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(shown);
}

// "Set Cursor Pos.": 700 and 300 go to function 4 as typed, outside the hinted ranges.
TEST(ResetCursorPosition, SetCursorPositionPassesTheValuesUnchanged) {
    ProgramRun run;
    click_entry(run, t0, 3);
    run.host().cell_at(t0 + ms(200), 22, 23, 0);  // the mouse cursor on the x field
    run.host().type_at(t0 + ms(300), "700\r300\r");
    Snapshot before, typed, after;
    bool text_cursor_shown = false;
    int field_col = 0, field_row = 0;
    snapshot_at(run, t0 + ms(250), before);
    run.host().call_at(t0 + ms(250), [&] {
        text_cursor_shown = run.machine().cursor_visible();
        field_col = run.machine().cursor_col();
        field_row = run.machine().cursor_row();
    });
    snapshot_at(run, t0 + ms(300) + ms(20) * 7 - ms(10), typed);  // before the last Enter
    bool text_cursor_after = true;
    run.host().call_at(t0 + ms(600), [&] { text_cursor_after = run.machine().cursor_visible(); });
    snapshot_at(run, t0 + ms(600), after);
    run.host().type_at(t0 + ms(700), "q");
    EXPECT_EQ(run.run(), 0);

    EXPECT_EQ(before.text(16, 21, 23), "Set NEW Cursor Position");
    EXPECT_EQ(before.attr(16, 21), 15);
    EXPECT_EQ(before.text(16, 23, 17), "    X=         Y=");
    EXPECT_EQ(before.attr(20, 23), 15);
    EXPECT_EQ(before.text(10, 24, 37), "X Range => 0--632 , Y Range => 0--192");
    EXPECT_EQ(before.attr(10, 24), 12);
    EXPECT_TRUE(text_cursor_shown);
    // The mouse moved onto the field while it waited; the panel still shows the click.
    EXPECT_EQ(before.text(61, 13, 14), "X  104  Y   88");
    EXPECT_EQ(field_col, 22);
    EXPECT_EQ(field_row, 23);
    EXPECT_EQ(typed.text(22, 23, 3), "700");
    EXPECT_EQ(typed.text(33, 23, 3), "300");
    EXPECT_EQ(typed.attr(33, 23), 15);
    EXPECT_FALSE(text_cursor_after);

    EXPECT_TRUE(contains_run(
        calls(run, t0, t0 + ms(600)),
        {"shape 11,12", "show", "hide", "show", "hide", "show", "hide", "show", "hide", "show",
         "hide", "show", "hide", "show", "shape 15,0", "hide", "pos 700,300", "show"}));
    // The driver keeps the cursor in its range; the panel shows where it went.
    EXPECT_EQ(after.text(61, 13, 14), "X  632  Y  192");
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

// "Read Btn. & Pos.": "Position" blinks while the panels follow the mouse; the key that ends
// it is left for the main loop, so q ends the program and any other key does not.
TEST(ResetCursorPosition, ReadButtonsAndPositionUntilAKey) {
    for (const char* key : {"q", "x"}) {
        SCOPED_TRACE(key);
        ProgramRun run;
        click_entry(run, t0, 7);
        run.host().cell_at(t0 + ms(300), 66, 12, 0);
        click_entry(run, t0 + ms(400), 0);            // "Reset" must not run
        run.host().cell_at(t0 + ms(480), 66, 12, 0);  // on "Position" when it is written back
        run.host().type_at(t0 + ms(500), key);
        run.host().type_at(t0 + ms(800), "q");
        Snapshot during, after;
        bool shown_during = false;
        snapshot_at(run, t0 + ms(350), during);
        run.host().call_at(t0 + ms(350),
                           [&] { shown_during = run.machine().mouse().cursor_shown(); });
        snapshot_at(run, t0 + ms(600), after);
        EXPECT_EQ(run.run(), 0);

        EXPECT_EQ(during.text(64, 12, 8), "Position");
        EXPECT_EQ(during.attr(64, 12), 140);
        EXPECT_EQ(during.text(13, 23, 30), "Press Any KEY To Quit The Test");
        EXPECT_EQ(during.attr(13, 23), 14);
        EXPECT_EQ(during.text(61, 13, 14), "X  520  Y   88");
        EXPECT_TRUE(shown_during);

        // The quit sequence's reset tells when the program ended.
        const auto until_second_key = calls(run, t0, t0 + ms(800));
        const bool quit_on_first_key =
            std::count(until_second_key.begin(), until_second_key.end(), "reset") == 1;
        EXPECT_EQ(quit_on_first_key, key[0] == 'q');
        if (key[0] != 'q') {
            EXPECT_EQ(after.text(64, 12, 8), "Position");
            EXPECT_EQ(after.attr(64, 12), 7);
        }
        EXPECT_TRUE(run.host().bracket_faults().empty());
    }
}

}  // namespace

namespace {

// "Read Btn. & Pos." started while a keystroke is already waiting ends at once: the key is
// typed in the pass that accepts the click, after the loop has looked at the keyboard.
TEST(ResetCursorPosition, ReadButtonsAndPositionWithAKeyWaitingEndsAtOnce) {
    ProgramRun run;
    bool typed = false;
    std::uint64_t typed_at = 0;
    std::function<void()> watch = [&] {
        // The loop has chosen the entry and hidden the cursor for it: now the key arrives.
        if (!typed && mousetest::Entry == 7 && run.machine().mouse().hide_level() < 0) {
            typed = true;
            typed_at = run.host().now_us();
            run.host().key_at(run.host().now_us(), 0x1071);  // q
            return;
        }
        if (!typed) run.host().call_at(run.host().now_us() + 1, watch);
    };
    run.host().call_at(t0 - ms(10), watch);
    click_entry(run, t0, 7);
    EXPECT_EQ(run.run(), 0);
    ASSERT_TRUE(typed);
    // From the key on, the only poll is the main loop's next pass, which reads the q: the
    // test itself never polled.
    int polls = 0;
    for (const auto& e : run.host().trace()) {
        if (e.t_us < typed_at || e.intno != 0x33) continue;
        if (e.in.ax == 0) break;
        if (e.in.ax == 3) ++polls;
    }
    EXPECT_EQ(polls, 1);
    EXPECT_LT(run.host().now_us(), t0 + kPressUs);  // the q ended the program at once
}

}  // namespace
