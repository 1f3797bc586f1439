// How often the program wakes while nothing moves, on the headless host: the main screen
// waits for input with no deadline however long the gap; the measuring screens wake on the
// tick edges they time and nowhere else.
#include <gtest/gtest.h>

#include <vector>

#include "machine/tick_clock.h"
#include "measuring_entries.h"

using host::headless::HeadlessHost;
using measure_tests::kSecondUs;
using testing_support::kMainScreenUs;
using testing_support::ProgramRun;

namespace {

std::vector<HeadlessHost::WaitCall> waits_between(ProgramRun& run, std::uint64_t from_us, std::uint64_t to_us) {
    std::vector<HeadlessHost::WaitCall> in;
    for (const auto& w : run.host().waits())
        if (w.t_us >= from_us && w.t_us < to_us) in.push_back(w);
    return in;
}

}  // namespace

TEST(Wakeups, AnIdleMainScreenWaitsForInputWithNoDeadline) {
    HeadlessHost::Options options;
    options.stop_at_us = 3 * 3600 * kSecondUs;
    ProgramRun run(options);
    const std::uint64_t moved = kMainScreenUs, typed = moved + 2 * 3600 * kSecondUs;
    run.host().cell_at(moved, 10, 10, 0);  // the position panel is redrawn
    run.host().type_at(typed, "q");
    EXPECT_EQ(run.run(), 0);
    const auto idle = waits_between(run, moved, typed);
    ASSERT_EQ(idle.size(), 1u);
    EXPECT_FALSE(idle[0].deadline_us);
}

TEST(Wakeups, TheMeasuringScreensWaitForEachTickEdgeOnce) {
    for (const measure_tests::Entry& c : {measure_tests::kReportRate, measure_tests::kTrackingSpeed}) {
        ProgramRun run;
        measure_tests::open(run, c);
        const std::uint64_t from = measure_tests::kStart + kSecondUs, to = from + 2 * kSecondUs;
        c.end_and_quit(run, to);
        EXPECT_EQ(run.run(), 0) << c.name;

        const auto waits = waits_between(run, from, to);
        ASSERT_GE(waits.size(), 36u) << c.name;  // 2 s of 18.2 ticks a second
        std::uint64_t last_deadline = 0;
        for (const auto& w : waits) {
            ASSERT_TRUE(w.deadline_us) << c.name << ", wait at " << w.t_us;
            const std::uint64_t tod = run.host().time_of_day_at_origin_us() + w.t_us;
            EXPECT_EQ(*w.deadline_us - w.t_us, machine::next_tick_edge_us(tod) - tod) << c.name << ", wait at " << w.t_us;
            EXPECT_NE(*w.deadline_us, last_deadline) << c.name << ": the same edge waited for twice";
            last_deadline = *w.deadline_us;
        }
    }
}
