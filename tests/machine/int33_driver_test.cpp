// The resident mouse driver, called the way INT 33h is: registers in, registers out.
#include "machine/int33_driver.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using machine::Int33Driver;
using machine::Registers;
using machine::VideoMemory;

class DriverTest : public ::testing::Test {
protected:
    DriverTest() {
        driver.set_source_buttons(3);
        driver.set_far_call([this](std::uint16_t seg, std::uint16_t off, const Registers& r) {
            calls.push_back({seg, off, r});
        });
    }
    Registers call(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0,
                   std::uint16_t es = 0) {
        Registers r;
        r.ax = ax;
        r.bx = bx;
        r.cx = cx;
        r.dx = dx;
        r.es = es;
        driver.service(r);
        return r;
    }
    // Function 3: snapped position.
    std::pair<int, int> position() {
        const Registers r = call(3);
        return {static_cast<std::int16_t>(r.cx), static_cast<std::int16_t>(r.dx)};
    }
    std::uint16_t cell(int col, int row) const { return video.read_cell((row - 1) * 80 + col - 1); }
    // A pointer report, its mickeys counted as a source counts them.
    void pointer(int pixel_x, int pixel_y, std::uint8_t buttons) {
        driver.pointer_report(motion.report_at(pixel_x, pixel_y, buttons));
    }

    struct Call {
        std::uint16_t seg, off;
        Registers regs;
    };
    VideoMemory video;
    Int33Driver driver{video};
    machine::PointerMotion motion;
    std::vector<Call> calls;
};

TEST_F(DriverTest, ResetReportsPresenceButtonsAndDefaults) {
    Registers r = call(0);
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(r.bx, 3);
    EXPECT_EQ(driver.hide_level(), -1);
    EXPECT_EQ(position(), std::make_pair(320, 96));  // centre (320, 100) snapped to its cell
    EXPECT_EQ(driver.ratio_x(), 8);
    EXPECT_EQ(driver.ratio_y(), 16);

    driver.set_source_buttons(2);
    EXPECT_EQ(call(0).bx, 2);
    driver.set_source_buttons(5);
    EXPECT_EQ(call(0).bx, 3);
    driver.set_source_buttons(0);
    r = call(0);
    EXPECT_EQ(r.ax, 0);
}

TEST_F(DriverTest, HideLevelNeverRisesAboveZero) {
    call(0);
    call(1);
    EXPECT_TRUE(driver.cursor_shown());
    call(1);  // surplus show is absorbed
    EXPECT_EQ(driver.hide_level(), 0);
    call(2);
    EXPECT_FALSE(driver.cursor_shown());
    call(2);
    call(1);
    EXPECT_FALSE(driver.cursor_shown());  // nested hide still in force
    call(1);
    EXPECT_TRUE(driver.cursor_shown());
    call(0);
    EXPECT_EQ(driver.hide_level(), -1);
}

TEST_F(DriverTest, RangesSwapAndClampThePosition) {
    call(0);
    call(7, 0, 500, 100);  // reversed: swapped
    call(8, 0, 50, 40);
    EXPECT_EQ(position(), std::make_pair(320, 48));  // y clamped to 50, snapped to its cell
    call(7, 0, 0, 200);
    EXPECT_EQ(position().first, 200);  // clamped at once
    call(4, 0, 700, 300);
    EXPECT_EQ(position(), std::make_pair(200, 48));  // 50 snapped to 48
    call(4, 0, static_cast<std::uint16_t>(-5), 0);
    EXPECT_EQ(position(), std::make_pair(0, 40));
}

TEST_F(DriverTest, SetPositionMakesNoMickeysAndNoEvent) {
    call(0);
    call(12, 0, 0xFF, 0x0001, 0x1000);
    call(4, 0, 100, 100);
    const Registers r = call(11);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DriverTest, MotionCountersClearOnReadAndSaturate) {
    call(0);
    driver.mickey_report(-3, 5, 0);
    driver.mickey_report(-2, 0, 0);
    Registers r = call(11);
    EXPECT_EQ(static_cast<std::int16_t>(r.cx), -5);
    EXPECT_EQ(static_cast<std::int16_t>(r.dx), 5);
    r = call(11);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.dx, 0);
    for (int i = 0; i < 40; ++i) driver.mickey_report(1000, -1000, 0);
    r = call(11);
    EXPECT_EQ(static_cast<std::int16_t>(r.cx), 32767);
    EXPECT_EQ(static_cast<std::int16_t>(r.dx), -32768);
}

TEST_F(DriverTest, RatioMovesWithRemaindersAndIgnoresZero) {
    call(0);
    call(4, 0, 100, 100);
    call(15, 0, 16, 32);  // half the default speed
    for (int i = 0; i < 3; ++i) driver.mickey_report(1, 1, 0);  // 3 x 8/16 = 1.5 px
    EXPECT_EQ(driver.pixel_x(), 101);
    EXPECT_EQ(driver.pixel_y(), 100);  // 3 x 8/32 = 0.75 px
    driver.mickey_report(1, 1, 0);
    EXPECT_EQ(driver.pixel_x(), 102);
    EXPECT_EQ(driver.pixel_y(), 101);
    driver.mickey_report(-4, 0, 0);  // the remainder is signed: back to where it started
    EXPECT_EQ(driver.pixel_x(), 100);

    call(15, 0, 0, static_cast<std::uint16_t>(-4));
    EXPECT_EQ(driver.ratio_x(), 16);
    EXPECT_EQ(driver.ratio_y(), 32);
}

TEST_F(DriverTest, PointerReportsFollowThePointerAtTheDefaultRatio) {
    call(0);
    pointer(80, 40, 0);
    EXPECT_EQ(position(), std::make_pair(80, 40));
    pointer(88, 48, 0);
    Registers r = call(11);
    EXPECT_EQ(r.cx, 8);   // one cell across: 8 mickeys
    EXPECT_EQ(r.dx, 16);  // one cell down: 16 mickeys
    call(4, 0, 300, 100);
    pointer(88, 48, 1);  // a button alone does not move the cursor back
    EXPECT_EQ(position(), std::make_pair(296, 96));
    pointer(96, 48, 1);
    EXPECT_EQ(position(), std::make_pair(96, 48));
    call(15, 0, 16, 16);  // a changed ratio scales the pointer's movement
    pointer(112, 48, 1);
    EXPECT_EQ(position(), std::make_pair(104, 48));
}

TEST_F(DriverTest, EventHandlerCalledOncePerReportWithMaskedConditions) {
    call(0);
    call(12, 0, 0x02 | 0x04, 0x0007, 0x1000);  // left press and release only
    driver.mickey_report(5, 0, 0);              // movement: not selected
    EXPECT_TRUE(calls.empty());
    driver.mickey_report(8, 0, 1);  // moved + left press
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].seg, 0x1000);
    EXPECT_EQ(calls[0].off, 0x0007);
    EXPECT_EQ(calls[0].regs.ax, 0x02);
    EXPECT_EQ(calls[0].regs.bx, 1);
    EXPECT_EQ(calls[0].regs.cx, driver.pixel_x() & ~7);
    EXPECT_EQ(calls[0].regs.si, 13);  // running motion counters
    call(12, 0, 0xFF, 0x0007, 0x1000);
    driver.mickey_report(0, 0, 2);  // left release, right press
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].regs.ax, 0x04 | 0x08);
    call(12, 0, 0, 0x0007, 0x1000);
    driver.mickey_report(5, 5, 0);
    EXPECT_EQ(calls.size(), 2u);
}

// Function 3 reports a press until a poll has seen it, so a click between two polls shows.
TEST_F(DriverTest, EveryPressIsSeenByTheNextPoll) {
    struct Report {
        int poll_after;  // reports before the first poll are 0, between the first and second 1
        std::uint8_t buttons;
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        std::vector<int> polls;  // BX of each poll in turn
    };
    const std::vector<Case> cases = {
        {"press and release between polls", {{0, 1}, {0, 0}}, {1, 0, 0}},
        {"held across polls, then released", {{0, 2}, {1, 0}}, {2, 0, 0}},
        {"two buttons pressed one after the other", {{0, 1}, {0, 3}, {0, 2}, {0, 0}}, {3, 0}},
        {"a press while another is held", {{0, 1}, {1, 3}, {1, 1}}, {1, 3, 1}},
        // What a poll cannot tell apart: two clicks read as one, and a release and a new press
        // of a held button read as held throughout.
        {"two clicks between polls", {{0, 1}, {0, 0}, {0, 1}, {0, 0}}, {1, 0}},
        {"release and press again", {{0, 1}, {1, 0}, {1, 1}}, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        call(0);
        for (std::size_t poll = 0; poll < c.polls.size(); ++poll) {
            for (const Report& r : c.reports)
                if (r.poll_after == static_cast<int>(poll)) pointer(80, 40, r.buttons);
            EXPECT_EQ(call(3).bx, c.polls[poll]) << c.name << ", poll " << poll;
        }
    }

    // The same for an input device; a reset forgets a press not yet seen.
    call(0);
    driver.mickey_report(1, 0, 4);
    driver.mickey_report(1, 0, 0);
    EXPECT_EQ(call(3).bx, 4);
    driver.mickey_report(0, 0, 4);
    driver.mickey_report(0, 0, 0);
    call(0);
    EXPECT_EQ(call(3).bx, 0);
}

TEST_F(DriverTest, EventHandlerSeesEachReportAsItCame) {
    call(0);
    pointer(80, 40, 0);
    call(12, 0, 0xFF, 1, 0x1000);
    pointer(80, 40, 1);
    pointer(80, 40, 0);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].regs.ax, 0x02);
    EXPECT_EQ(calls[0].regs.bx, 1);
    EXPECT_EQ(calls[1].regs.ax, 0x04);
    EXPECT_EQ(calls[1].regs.bx, 0);
}

// The position is snapped to its cell but never reads below the range minimum.
TEST_F(DriverTest, PositionStaysInsideTheRange) {
    struct Case {
        int min_x, max_x, min_y, max_y;
        int pointer_x, pointer_y;
        std::pair<int, int> reads;
    };
    const std::vector<Case> cases = {
        {100, 500, 0, 199, 0, 0, {100, 0}},        // left edge of a range inside cell 13
        {100, 500, 0, 199, 103, 0, {100, 0}},
        {100, 500, 0, 199, 104, 0, {104, 0}},      // the next cell snaps as always
        {100, 500, 0, 199, 639, 0, {496, 0}},      // the maximum 500 snaps down to its cell
        {0, 639, 50, 150, 0, 0, {0, 50}},
        {0, 639, 50, 150, 0, 199, {0, 144}},
        {96, 496, 48, 144, 0, 0, {96, 48}},        // ranges on cell boundaries: as before
        {0, 632, 0, 192, 639, 199, {632, 192}},
    };
    for (const auto& c : cases) {
        call(0);
        call(7, 0, static_cast<std::uint16_t>(c.min_x), static_cast<std::uint16_t>(c.max_x));
        call(8, 0, static_cast<std::uint16_t>(c.min_y), static_cast<std::uint16_t>(c.max_y));
        pointer(c.pointer_x, c.pointer_y, 0);
        EXPECT_EQ(position(), c.reads) << c.min_x << "-" << c.max_x << " x " << c.min_y << "-" << c.max_y
                                       << " at " << c.pointer_x << "," << c.pointer_y;
    }
    // The event handler gets the same position.
    call(12, 0, 0xFF, 1, 0x1000);
    call(7, 0, 100, 500);
    pointer(0, 0, 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().regs.cx, 100);
}

TEST_F(DriverTest, HandlerIsNeverReentered) {
    call(0);
    call(12, 0, 0xFF, 1, 0x1000);
    int depth = 0, max_depth = 0;
    driver.set_far_call([&](std::uint16_t, std::uint16_t, const Registers&) {
        max_depth = std::max(max_depth, ++depth);
        driver.mickey_report(1, 0, 0);  // a report arriving while the handler runs
        --depth;
    });
    driver.mickey_report(1, 0, 0);
    EXPECT_EQ(max_depth, 1);
}

TEST_F(DriverTest, TextCursorDrawnWithMasksAndPutBack) {
    video.write_cell_raw(40, 0x0741);  // 'A' in attribute 7 at column 41, row 1
    call(0);
    call(4, 0, 320, 0);
    call(1);
    EXPECT_EQ(cell(41, 1), (0x0741 & 0x77FF) ^ 0x7700);
    call(10, 0, 0x0000, 0x2F05);  // replace the cell by character 5 in attribute 0x2F
    EXPECT_EQ(cell(41, 1), 0x2F05);
    call(2);
    EXPECT_EQ(cell(41, 1), 0x0741);
    call(1);
    call(4, 0, 328, 0);  // moving puts the old cell back
    EXPECT_EQ(cell(41, 1), 0x0741);
    EXPECT_EQ(cell(42, 1), 0x2F05);
    call(0);  // reset hides it and restores the default masks
    EXPECT_EQ(cell(42, 1), 0);
}

TEST_F(DriverTest, ProgramWriteUnderTheCursorSurvives) {
    call(0);
    call(4, 0, 0, 0);
    call(1);
    video.write(0, 'Z');  // the program writes into the cell under the cursor
    call(2);
    EXPECT_EQ(video.read(0), 'Z');
}

}  // namespace
