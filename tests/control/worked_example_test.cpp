// The typical event traced call by call: a left click on "Report Rate".
#include <gtest/gtest.h>

#include "control/shared_state.h"
#include "support/program_run.h"

using testing_support::kMainScreenUs;
using testing_support::ms;
using testing_support::ProgramRun;

namespace {

TEST(WorkedExample, ClickOnReportRateIsTracedAsTheExpectedInterruptCalls) {
    ProgramRun run;
    const std::uint64_t t = kMainScreenUs;
    run.host().cell_at(t - ms(100), 40, 12, 0);  // the cursor rests on column 40, row 12
    run.host().call_at(t - ms(1), [&] { run.host().clear_trace(); });
    run.host().cell_at(t, 40, 12, 1);  // x = 312, y = 88, left button down
    run.host().cell_at(t + ms(1000), 40, 12, 0);  // released while the test runs
    std::uint8_t lit = 0, during_entry = 0;
    run.host().call_at(t + ms(1500), [&] {
        lit = run.attr(28, 11);
        during_entry = mousetest::Entry;
    });
    run.host().type_at(t + ms(2000), "x");  // ends the test, then dropped by the loop
    std::uint8_t after = 0;
    std::int16_t count_after = 9;
    run.host().call_at(t + ms(2200), [&] {
        after = run.attr(28, 11);
        count_after = mousetest::Count;
    });
    run.host().type_at(t + ms(2500), "q");
    ASSERT_EQ(run.run(), 0);
    EXPECT_GE(run.host().now_us(), t + ms(2500));  // "x" did not quit; "q" did

    // The INT 33h calls from the poll that saw the press, with the report-rate test's own
    // polling between its handler install and removal left out.
    const auto& trace = run.host().trace();
    std::vector<const host::headless::HeadlessHost::TraceEntry*> calls;
    for (const auto& e : trace)
        if (e.intno == 0x33) calls.push_back(&e);
    auto press = std::find_if(calls.begin(), calls.end(),
                              [](auto* e) { return e->in.ax == 3 && e->out.bx == 1; });
    ASSERT_NE(press, calls.end());
    EXPECT_EQ((*press)->out.cx, 312);
    EXPECT_EQ((*press)->out.dx, 88);
    std::vector<int> seen;
    bool in_test = false;
    for (auto it = press; it != calls.end() && seen.size() < 19; ++it) {
        const auto& e = **it;
        if (e.in.ax == 12) {
            seen.push_back(12);
            EXPECT_EQ(e.in.cx, in_test ? 0 : 255);
            in_test = !in_test;
        } else if (!in_test) {
            seen.push_back(e.in.ax);
        }
    }
    const std::vector<int> expected = {
        3,        // Get_Mouse: the press at (312, 88)
        2, 1,     // ShowKEY: DispKey(1, 1) fills the left button area
        2,        // the loop hides the cursor
        2, 1,     // MaskSelect: box 9 on
        2, 1,     // the test: DispKey(1, 0)
        1,        // the test shows the cursor
        12, 12,   // handler installed, later removed
        2, 1,     // the tail: MaskSelect, box 9 off
        2, 1,     // ClrMessage
        1,        // the cursor shown again
        3,        // next pass: Get_Mouse
        2, 1,     // DispKey(1, 0): the release seen against the state before the test
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(during_entry, 9);
    EXPECT_EQ(lit, 3 ^ 0x7F);
    EXPECT_EQ(after, 3);
    EXPECT_EQ(count_after, 0);
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

}  // namespace
