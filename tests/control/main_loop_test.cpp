// The main loop: the hit test, the click latch, range mode and its states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/main.h"
#include "control/shared_state.h"
#include "support/program_run.h"

using testing_support::click;
using testing_support::kMainScreenUs;
using testing_support::ms;
using testing_support::ProgramRun;

namespace {

constexpr std::uint8_t kLeft = 1, kRight = 2;

// The menu boxes as the screen draws them: entries 0-5 in columns 2-26, 6-11 in columns
// 28-52, three rows each from row 2.
int box_at(int col, int row) {
    for (int e = 0; e < 12; ++e) {
        const int x = e < 6 ? 2 : 28, y = 2 + 3 * (e % 6);
        if (col >= x && col <= x + 24 && row >= y && row <= y + 2) return e;
    }
    return -1;
}

TEST(HitTest, EveryCellOfABoxGivesItsEntryAndNothingElseDoes) {
    for (int row = 1; row <= 25; ++row) {
        for (int col = 1; col <= 80; ++col) {
            mousetest::CX = static_cast<std::int16_t>(col);
            mousetest::CY = static_cast<std::int16_t>(row);
            mousetest::HitTest();
            const int expected = box_at(col, row);
            if (expected >= 0)
                ASSERT_EQ(mousetest::Entry, expected) << col << "," << row;
            else
                ASSERT_GE(mousetest::Entry, 12) << col << "," << row;
        }
    }
}

constexpr int kExitCol = 40, kExitRow = 18;

TEST(Click, OnExitLeavesWithStatusZeroThroughTheExitSequence) {
    ProgramRun run;
    click(run, kMainScreenUs, kExitCol, kExitRow);
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    EXPECT_LT(run.host().now_us(), kMainScreenUs + ms(40));  // at the press
    // The driver reset, then the bracket of the highlight's removal.
    const auto calls = run.mouse_calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<int>(calls.end() - 3, calls.end()), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(run.machine().cursor_start(), 11);
    EXPECT_EQ(run.ch(40, 18), ' ');
    EXPECT_EQ(run.attr(40, 18), 7);
}

TEST(Click, OutsideTheBoxesRunsNothingAndSlidingOnWithTheButtonHeldNeither) {
    ProgramRun run;
    const std::uint64_t t = kMainScreenUs;
    for (auto [col, row] : {std::pair{27, 10}, {1, 10}, {53, 10}, {60, 18}, {40, 1}, {40, 20}, {40, 25}})
        click(run, t + ms(100) * static_cast<std::uint64_t>(col + row), col, row);
    // Pressed beside the Exit box, then slid onto it with the button held.
    run.host().cell_at(t + ms(20'000), 27, kExitRow, kLeft);
    run.host().cell_at(t + ms(20'100), kExitCol, kExitRow, kLeft);
    run.host().cell_at(t + ms(20'200), kExitCol, kExitRow, 0);
    run.host().type_at(t + ms(21'000), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_GE(run.host().now_us(), t + ms(21'000));  // only q ended it
}

// A keystroke and a fresh left press on "Exit" seen by the same pass: the key is judged
// first. Both arrive during the pause of "Enable Cursor", which polls nothing, so the first
// pass after it sees them together (OKEY cleared as if the release had been polled). Q quits
// through the quit sequence, no highlight bracket after the reset; any other key is dropped
// and the press still runs the exit sequence.
TEST(Click, AKeyInTheSamePassIsJudgedBeforeTheClick) {
    struct Case {
        const char* key;
        std::vector<int> last_calls;
    };
    for (const Case& c : {Case{"q", {2, 1, 0}}, Case{"x", {0, 2, 1}}}) {
        ProgramRun run;
        const std::uint64_t t = kMainScreenUs;
        click(run, t, 10, 6);  // "Enable Cursor": a 768 ms pause
        run.host().call_at(t + ms(300), [] { mousetest::OKEY = 0; });
        run.host().cell_at(t + ms(300), kExitCol, kExitRow, kLeft);
        run.host().type_at(t + ms(300), c.key);
        run.host().cell_at(t + ms(1500), kExitCol, kExitRow, 0);
        run.host().type_at(t + ms(2000), "q");
        EXPECT_EQ(run.run(), 0) << c.key;
        EXPECT_LT(run.host().now_us(), t + ms(1000)) << c.key;  // in the first pass after the pause
        const auto calls = run.mouse_calls();
        ASSERT_GE(calls.size(), c.last_calls.size());
        const auto n = static_cast<std::ptrdiff_t>(c.last_calls.size());
        EXPECT_EQ(std::vector<int>(calls.end() - n, calls.end()), c.last_calls) << c.key;
    }
}

TEST(Click, TheRightButtonOutsideRangeModeChangesNothing) {
    ProgramRun run;
    click(run, kMainScreenUs, kExitCol, kExitRow, kRight);
    run.host().type_at(kMainScreenUs + ms(500), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_GE(run.host().now_us(), kMainScreenUs + ms(500));
}

// Range mode as a range test leaves it: CHKEntry names the entry that may run next.
class RangeMode : public ::testing::TestWithParam<int> {};

TEST_P(RangeMode, RefusesOtherEntriesSwallowsQAndEndsOnTheRightButton) {
    const auto state = static_cast<std::uint8_t>(GetParam());
    ProgramRun run;
    std::uint64_t t = kMainScreenUs;
    run.host().call_at(t, [&] {
        mousetest::CHKEntry = state;
        // A range test's narrowed ranges, which the reset below widens again.
        mousetest::RX1 = 100;
        mousetest::RX2 = 200;
        mousetest::RY1 = 40;
        mousetest::RY2 = 80;
    });
    run.host().type_at(t + ms(100), "q");
    click(run, t + ms(200), kExitCol, kExitRow);  // refused
    std::uint8_t during = 0;
    run.host().call_at(t + ms(400), [&] { during = mousetest::CHKEntry; });
    // Both buttons at once: the range reset runs and the left press is dropped.
    click(run, t + ms(500), kExitCol, kExitRow, kLeft | kRight);
    std::uint8_t after = 9;
    std::int16_t range[4] = {};
    std::string range_word;
    int range_attr = 0;
    run.host().call_at(t + ms(700), [&] {
        after = mousetest::CHKEntry;
        range[0] = mousetest::RX1;
        range[1] = mousetest::RX2;
        range[2] = mousetest::RY1;
        range[3] = mousetest::RY2;
        range_word = run.text(65, 7, 5);
        range_attr = run.attr(65, 7);
    });
    click(run, t + ms(1000), kExitCol, kExitRow);  // accepted now
    EXPECT_EQ(run.run(), 0);
    EXPECT_GE(run.host().now_us(), t + ms(1000));
    EXPECT_EQ(during, state);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 632);
    EXPECT_EQ(range[2], 0);
    EXPECT_EQ(range[3], 192);
    EXPECT_EQ(range_word, "Range");  // written back plain
    EXPECT_EQ(range_attr, 7);
}

INSTANTIATE_TEST_SUITE_P(States, RangeMode, ::testing::Values(4, 5));

TEST(RangeMode, TheRightButtonRestoresTheFullRangeInTheDriver) {
    ProgramRun run;
    const std::uint64_t t = kMainScreenUs;
    run.host().call_at(t, [&] {
        mousetest::CHKEntry = 5;
        mousetest::RX1 = 100;
        mousetest::RX2 = 200;
    });
    run.host().call_at(t + ms(50), [&] { run.host().clear_trace(); });
    click(run, t + ms(100), 70, 20, kRight);
    run.host().type_at(t + ms(300), "q");
    run.run();
    std::vector<std::array<int, 3>> ranges;
    for (const auto& e : run.host().trace())
        if (e.intno == 0x33 && (e.in.ax == 7 || e.in.ax == 8)) ranges.push_back({e.in.ax, e.in.cx, e.in.dx});
    EXPECT_EQ(ranges, (std::vector<std::array<int, 3>>{{7, 0, 632}, {8, 0, 192}}));
}

}  // namespace

// Keys typed ahead, all in one read, ending in q: the main loop takes one key a pass, and a
// pass that finds a key waits for no more input before the next, so q quits at once.
TEST(Keys, TypedAheadAreTakenWithoutWaitingForMoreInput) {
    for (const int before_q : {5, 8, 14, 30}) {
        SCOPED_TRACE(before_q);
        ProgramRun run;
        const std::uint64_t t = kMainScreenUs;
        run.host().type_at(t, std::string(static_cast<std::size_t>(before_q), 'x') + "q", 0);
        EXPECT_EQ(run.run(), 0);
        EXPECT_FALSE(run.host().stopped_by_time_limit());
        EXPECT_LT(run.host().now_us(), t + ms(50));
    }
}
