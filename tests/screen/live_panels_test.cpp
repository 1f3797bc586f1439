// Whole runs on the headless host: the position panel follows the mouse, the button areas
// fill while a button is held, a click on a menu box highlights it while its test runs, and
// Exit leaves through the exit sequence. No write may land under the visible mouse cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "control/shared_state.h"
#include "expected_screen.h"
#include "support/program_run.h"

namespace screen_tests {
namespace {

using testing_support::kMainScreenUs;
using testing_support::ms;
using testing_support::ProgramRun;

host::headless::HeadlessHost::Options WithButtons(int buttons) {
    host::headless::HeadlessHost::Options options;
    options.mouse_buttons = buttons;
    return options;
}

std::vector<int> NonPollMouseCalls(
    const std::vector<host::headless::HeadlessHost::TraceEntry>& trace) {
    std::vector<int> calls;
    for (const auto& e : trace)
        if (e.intno != 0x33 || e.in.ax != 3) calls.push_back(e.intno == 0x33 ? e.in.ax : -e.intno);
    return calls;
}

TEST(PositionPanel, IsRewrittenOnlyWhenThePositionChanges) {
    ProgramRun run;
    const std::uint64_t t0 = kMainScreenUs;
    std::vector<host::headless::HeadlessHost::TraceEntry> resting, moving;
    std::string panel_after_move;
    run.host().call_at(t0, [&] { run.host().clear_trace(); });
    // At rest the program waits; a key it ignores sends it round its loop.
    run.host().type_at(t0 + ms(20), "x");
    run.host().call_at(t0 + ms(50), [&] {
        resting = run.host().trace();
        run.host().clear_trace();
    });
    // Onto the panel itself, so that the rewrite happens under the cursor; then a few pixels
    // within the same cell, which the driver reports as the same position.
    run.host().cell_at(t0 + ms(60), 65, 13, 0);
    run.host().call_at(t0 + ms(70), [&] { panel_after_move = run.text(61, 13, 14); });
    run.host().pointer_at(t0 + ms(80), 64 * 8 + 5, 12 * 8 + 3, 0);
    run.host().call_at(t0 + ms(100), [&] { moving = run.host().trace(); });
    run.host().type_at(t0 + ms(110), "q");
    EXPECT_EQ(run.run(), 0);

    ASSERT_FALSE(resting.empty());
    EXPECT_EQ(NonPollMouseCalls(resting), std::vector<int>{});
    EXPECT_EQ(NonPollMouseCalls(moving), (std::vector<int>{2, 1}));
    EXPECT_EQ(panel_after_move, "X  512  Y   96");
    EXPECT_EQ(run.host().bracket_faults().size(), 0u);
}

struct ButtonCase {
    const char* name;
    int mouse_buttons;
    std::uint8_t pressed;  // the driver's button bits
    int x1, x2;            // the area's columns, 0 for none
};

class ButtonArea : public testing::TestWithParam<ButtonCase> {};

// The mouse cursor rests on a cell of the area while it is filled and cleared.
TEST_P(ButtonArea, FillsWhileHeldAndClearsExactlyItsCells) {
    const ButtonCase c = GetParam();
    ProgramRun run(WithButtons(c.mouse_buttons));
    const std::uint64_t t0 = kMainScreenUs;
    const int col = c.x1 ? c.x1 : 45, row = c.x1 ? 17 : 22;
    Bytes before{}, held{}, released{};
    run.host().cell_at(t0, col, row, 0);
    run.host().call_at(t0 + ms(20), [&] { before = run.machine().video().bytes(); });
    run.host().cell_at(t0 + ms(30), col, row, c.pressed);
    run.host().call_at(t0 + ms(50), [&] { held = run.machine().video().bytes(); });
    run.host().cell_at(t0 + ms(60), col, row, 0);
    run.host().call_at(t0 + ms(80), [&] { released = run.machine().video().bytes(); });
    run.host().type_at(t0 + ms(90), "q");
    EXPECT_EQ(run.run(), 0);

    Bytes expected = before;
    if (c.x1) {
        for (int y = 16; y <= 19; ++y)
            for (int x = c.x1; x <= c.x2; ++x) {
                const auto at = static_cast<std::size_t>(AttrOffset(x, y));
                expected[at - 1] = 219;
                expected[at] = x == col && y == row ? 0x70 : 7;  // the cursor inverts its cell
            }
    }
    EXPECT_EQ(DiffCells(expected, held), "");
    EXPECT_EQ(DiffCells(before, released), "");
    EXPECT_EQ(run.host().bracket_faults().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonArea,
                         testing::Values(ButtonCase{"ThreeLeft", 3, 1, 59, 63},
                                         ButtonCase{"ThreeRight", 3, 2, 71, 75},
                                         ButtonCase{"ThreeMiddle", 3, 4, 65, 69},
                                         ButtonCase{"TwoLeft", 2, 1, 59, 66},
                                         ButtonCase{"TwoRight", 2, 2, 68, 75},
                                         ButtonCase{"TwoMiddleHasNoArea", 2, 4, 0, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// One INT 33h call as the program made it, with what the screen showed right after it.
struct Call {
    int ax;
    bool lit;   // a cell inside the box of the click is highlighted
    bool hint;  // the quit hint is on row 24
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "{" << c.ax << (c.lit ? " lit" : "") << (c.hint ? " hint" : "") << "}";
}

// Records the program's INT 33h calls in place of the host's trace; the bracket watch stays.
void RecordCalls(ProgramRun& run, std::vector<Call>& calls, int lit_col, int lit_row,
                 std::uint8_t lit_attr) {
    run.machine().set_trace([&run, &calls, lit_col, lit_row, lit_attr](int intno,
                                                                       const machine::Registers& in,
                                                                       const machine::Registers&) {
        if (intno == 0x33)
            calls.push_back({in.ax, run.attr(lit_col, lit_row) == lit_attr, run.ch(3, 24) == 'P'});
    });
}

TEST(Click, OnReportRateHighlightsItsBoxWhileTheTestRunsAndRestoresTheScreen) {
    ProgramRun run;
    const std::uint64_t t0 = kMainScreenUs;
    // Column 30, row 12 is a blank cell inside box 9: attribute 7, 0x78 when highlighted.
    std::vector<Call> calls;
    RecordCalls(run, calls, 30, 12, 0x78);
    Bytes before{}, after{};
    int entry = -1;
    run.host().cell_at(t0, 40, 12, 0);
    run.host().call_at(t0 + ms(20), [&] { before = run.machine().video().bytes(); });
    run.host().cell_at(t0 + ms(30), 40, 12, 1);
    run.host().type_at(t0 + ms(40), "x");  // ends the test if it waits for a key
    run.host().cell_at(t0 + ms(60), 40, 12, 0);
    // The test opens with a half-second pause before it looks at the keyboard.
    run.host().call_at(t0 + ms(800), [&] {
        after = run.machine().video().bytes();
        entry = mousetest::Entry;
    });
    run.host().type_at(t0 + ms(900), "q");
    EXPECT_EQ(run.run(), 0);

    EXPECT_EQ(entry, 9);
    // From the poll that sees the press: the left area fills, the loop hides the cursor, the
    // box lights up, row 24 is blanked, the test runs ...
    const Call press_start[] = {{3, false, true}, {2, false, true}, {1, false, true},
                                {2, false, true}, {2, false, true}, {1, true, true}};
    auto first =
        std::search(calls.begin(), calls.end(), std::begin(press_start), std::end(press_start),
                    [](const Call& a, const Call& b) { return a == b; });
    ASSERT_NE(first, calls.end());
    // ... and after it the highlight goes off, the message area and its hint come back and
    // the cursor is shown, before the next poll.
    auto last_lit = std::find_if(calls.rbegin(), calls.rend(), [](const Call& c) { return c.lit; });
    ASSERT_NE(last_lit, calls.rend());
    const auto from = last_lit.base() - 1;
    const std::vector<Call> tail(from, from + std::min<std::ptrdiff_t>(6, calls.end() - from));
    EXPECT_EQ(tail, (std::vector<Call>{{2, true, false},
                                       {1, false, false},
                                       {2, false, false},
                                       {1, false, true},
                                       {1, false, true},
                                       {3, false, true}}));
    EXPECT_EQ(DiffCells(before, after), "");
    EXPECT_EQ(run.host().bracket_faults().size(), 0u);
}

TEST(Click, OnExitLeavesWithStatusZeroAfterTheExitSequence) {
    ProgramRun run;
    const std::uint64_t t0 = kMainScreenUs;
    run.host().cell_at(t0, 40, 18, 0);
    run.host().call_at(t0 + ms(20), [&] { run.host().clear_trace(); });
    run.host().cell_at(t0 + ms(30), 40, 18, 1);
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());

    // The press poll, the left area, the hide of the loop and the highlight, then the exit
    // sequence: driver reset, highlight removed, cursor shape 11-12 after the screen is cleared.
    const auto& trace = run.host().trace();
    std::vector<int> calls;
    for (const auto& e : trace) calls.push_back(e.intno == 0x33 ? e.in.ax : -e.intno);
    ASSERT_GE(calls.size(), 10u);
    EXPECT_EQ(std::vector<int>(calls.end() - 10, calls.end()),
              (std::vector<int>{3, 2, 1, 2, 2, 1, 0, 2, 1, -0x10}));
    EXPECT_EQ(trace.back().in.ax >> 8, 1);
    EXPECT_EQ(trace.back().in.cx, 0x0B0C);
    EXPECT_EQ(run.machine().cursor_start(), 11);
    EXPECT_EQ(run.machine().cursor_end(), 12);
    ExpectedScreen blank(false);
    EXPECT_EQ(DiffCells(blank.bytes(), run.machine().video().bytes()), "");
    EXPECT_EQ(run.host().stdout_text(), "");
    EXPECT_EQ(run.host().bracket_faults().size(), 0u);
}

}  // namespace
}  // namespace screen_tests
