// Start-up and leaving: the display check, the driver check, the Q key.
#include <gtest/gtest.h>

#include "control/shared_state.h"
#include "support/program_run.h"

using testing_support::kMainScreenUs;
using testing_support::ms;
using testing_support::ProgramRun;

namespace {

// Options not named here keep the host's defaults, so a test varies just the video mode and the
// number of mouse buttons.
host::headless::HeadlessHost::Options with(std::uint8_t video_mode, int buttons) {
    host::headless::HeadlessHost::Options o;
    o.video_mode = video_mode;
    o.mouse_buttons = buttons;
    return o;
}

// Cells are addressed from 1, columns 1 to 80 and rows 1 to 25. The first cell that holds another
// character or attribute decides the answer.
bool screen_is_blank_in(const ProgramRun& run, std::uint8_t attribute) {
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col)
            if (run.ch(col, row) != ' ' || run.attr(col, row) != attribute) return false;
    return true;
}

TEST(Startup, WithoutATextDisplayStopsBeforeDrawing) {
    ProgramRun run(with(machine::kModeNoText, 3));
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(run.host().stdout_text(), " Display Card Text Mode Error\n");
    // Video memory still being all zero shows that nothing was drawn, not even blanks, which would
    // leave the character code 0x20. The empty call list below shows that the display check comes
    // before any call to the mouse driver.
    for (std::uint8_t b : run.machine().video().bytes()) ASSERT_EQ(b, 0);
    EXPECT_FALSE(run.machine().cursor_visible());  // the shape the display check set
    EXPECT_EQ(run.mouse_calls(), std::vector<int>{});
}

TEST(Startup, DisplayModeDecidesTheSegment) {
    // The low four bits of the mode decide alone.
    struct Case {
        std::uint8_t mode;
        std::uint16_t segment;
    };
    // For example 0x13 and 0x83 both end in 3, so they give 0xB800 as mode 3 does. A segment of 0
    // in this table marks a mode that must be refused.
    for (const Case c : {Case{3, 0xB800}, {0x13, 0xB800}, {0x83, 0xB800}, {7, 0xB000}, {2, 0xB000},
                         {0, 0}, {1, 0}, {4, 0}, {5, 0}, {6, 0}}) {
        ProgramRun run(with(c.mode, 3));
        // Starts at a value no case expects, so the comparison fails if the program ends before
        // the callback runs.
        std::uint16_t seen = 0xFFFF;
        run.host().call_at(kMainScreenUs, [&] { seen = mousetest::VRAMseg; });
        run.host().type_at(kMainScreenUs + ms(10), "q");
        const int status = run.run();
        if (c.segment == 0) {
            EXPECT_EQ(status, 1) << "mode " << int(c.mode);
            EXPECT_EQ(run.host().stdout_text(), " Display Card Text Mode Error\n");
        } else {
            EXPECT_EQ(status, 0) << "mode " << int(c.mode);
            EXPECT_EQ(seen, c.segment) << "mode " << int(c.mode);
        }
    }
}

TEST(Startup, WithoutAMouseSaysSoBelowTheSplash) {
    ProgramRun run(with(machine::kModeColourText, 0));
    EXPECT_EQ(run.run(), 1);
    EXPECT_EQ(run.host().stdout_text(), " Mouse not installed\n");
    EXPECT_EQ(run.machine().cursor_start(), 11);
    EXPECT_EQ(run.machine().cursor_end(), 12);
}

TEST(Startup, ResetsTheDriverThreeTimesThenShowsTheCursor) {
    ProgramRun run;
    int level_after_startup = 99;
    run.host().call_at(kMainScreenUs, [&] { level_after_startup = run.machine().mouse().hide_level(); });
    run.host().type_at(kMainScreenUs + ms(10), "q");
    run.run();
    const auto calls = run.mouse_calls();
    ASSERT_GE(calls.size(), 3u);
    // Reset, Get_Button_Num and Init's reset, all before the first poll.
    const auto first_poll = std::find(calls.begin(), calls.end(), 3);
    // The count stops at the first poll because leaving resets the driver once more, which would
    // otherwise be counted too.
    EXPECT_EQ(std::count(calls.begin(), first_poll, 0), 3);
    EXPECT_EQ(level_after_startup, 0);
}

TEST(Quit, QOrShiftQLeavesThroughTheQuitSequenceWithStatusZero) {
    for (const char* key : {"q", "Q"}) {
        ProgramRun run;
        run.host().type_at(kMainScreenUs, key);
        EXPECT_EQ(run.run(), 0);
        EXPECT_FALSE(run.host().stopped_by_time_limit());
        EXPECT_EQ(run.mouse_calls().back(), 0);  // the driver reset comes last
        EXPECT_TRUE(screen_is_blank_in(run, 7));
        EXPECT_EQ(run.machine().cursor_start(), 11);
        EXPECT_EQ(run.machine().cursor_end(), 12);
        EXPECT_TRUE(run.machine().cursor_visible());
        // A driver reset leaves the hide counter at -1, cursor hidden. Any show call after the
        // reset would raise it.
        EXPECT_EQ(run.machine().mouse().hide_level(), -1);
    }
}

TEST(Quit, OtherKeysAreDropped) {
    ProgramRun run;
    run.host().type_at(kMainScreenUs, "wx1\r\x1b");
    // The high byte is the scan code of the Q key and the low byte, the character, is 0. A loop
    // that judged keys by scan code would quit here, 300 ms too early for the time check below.
    run.host().key_at(kMainScreenUs + ms(200), 0x1000);  // Alt+Q: no character
    run.host().type_at(kMainScreenUs + ms(500), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_GE(run.host().now_us(), kMainScreenUs + ms(500));
}

TEST(Quit, EndOfInputLeavesAsQDoes) {
    ProgramRun run;
    // No key is ever typed, so the closed input alone has to end the run, with the same blank
    // screen and final reset.
    run.host().close_at(kMainScreenUs);
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(screen_is_blank_in(run, 7));
    EXPECT_EQ(run.mouse_calls().back(), 0);
}

}  // namespace
