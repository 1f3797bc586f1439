// Checks every figure of the diagnosis against the reference computed from the same records.
#pragma once

#include <gtest/gtest.h>

#include "diagnosis/mouse_diagnosis.h"
#include "reference.h"

namespace diagnosis_test {

// All records go in through one add_report call, which therefore has to split them into frames
// itself.
inline diagnosis::Figures diagnose(const Records& records, std::int64_t chatter_us = diagnosis::kDefaultChatterUs) {
    diagnosis::MouseDiagnosis d(chatter_us);
    d.add_report(records);
    return d.figures();
}

inline void expect_wheel(const diagnosis::WheelFigures& w, const WheelRef& r) {
    EXPECT_EQ(w.detents_positive, r.up);
    EXPECT_EQ(w.detents_negative, r.down);
    EXPECT_EQ(w.hi_res_units, r.hi_res);
    EXPECT_EQ(w.reversals, r.reversals);
    EXPECT_EQ(w.double_scroll_frames, r.double_scroll);
}

// The threshold must be the one the figures were made with, or the reference judges the gaps
// between presses differently.
inline void expect_matches_reference(const diagnosis::Figures& f, const Records& records,
                                     std::int64_t chatter_us = diagnosis::kDefaultChatterUs) {
    const Reference ref = reference(records, chatter_us);
    const diagnosis::IntervalFigures& in = f.intervals;
    // A fatal assertion, as the figures below mean little if the counts differ. It returns from
    // this function only, and the caller goes on.
    ASSERT_EQ(in.count, ref.intervals.size());
    EXPECT_EQ(f.motion_reports, ref.motion_reports);
    EXPECT_EQ(f.intervals.same_time, ref.same_time);
    EXPECT_EQ(f.time_steps_back, ref.steps_back);
    EXPECT_EQ(f.syn_dropped, ref.syn_dropped);
    // Without intervals there is no first or last element to read. They are in ascending order, so
    // those two are the shortest and the longest.
    if (!ref.intervals.empty()) {
        EXPECT_EQ(in.median_us, ref.rank(50));
        EXPECT_EQ(in.p1_us, ref.rank(1));
        EXPECT_EQ(in.p99_us, ref.rank(99));
        EXPECT_EQ(in.min_us, ref.intervals.front());
        EXPECT_EQ(in.max_us, ref.intervals.back());
        EXPECT_NEAR(in.mean_us, ref.mean(), 1e-6 * ref.mean() + 1e-9);
        // The tolerance follows the mean rather than the deviation, which is 0 for a perfectly
        // steady stream and would leave no room for rounding.
        EXPECT_NEAR(in.sd_us, ref.sd(), 1e-6 * ref.mean() + 1e-6);
        // A median of 0 gives a rate of 0 instead of a division by zero. A median of 125 us gives
        // 8,000.
        EXPECT_NEAR(in.rate_hz, ref.rank(50) > 0 ? 1e6 / static_cast<double>(ref.rank(50)) : 0.0, 1e-9);
        EXPECT_DOUBLE_EQ(in.steady_share, ref.steady());
        EXPECT_EQ(in.busy_count, ref.busy.size());
        EXPECT_EQ(in.polling_interval_us, ref.polling());
        EXPECT_EQ(in.polling_standard_rate_hz, ref.polling() > 0 ? standard_rate(ref.polling()) : 0);
        EXPECT_EQ(in.missed_polls, ref.missed_polls);
        std::array<std::uint64_t, 19> bins{};  // below, 17 bins, above
        // bin_of gives -1 below the first bin, so adding 1 moves every result to an index from 0
        // to 18.
        for (auto x : ref.intervals) ++bins[static_cast<std::size_t>(Reference::bin_of(x) + 1)];
        EXPECT_EQ(in.below_histogram, bins[0]);
        for (std::size_t b = 0; b < diagnosis::kHistogramBins; ++b) EXPECT_EQ(in.histogram[b], bins[b + 1]) << "bin " << b;
        EXPECT_EQ(in.above_histogram, bins[18]);
    }
    EXPECT_EQ(f.rate_switch_count, ref.switches);
    EXPECT_EQ(f.max_x, ref.max_x);
    EXPECT_EQ(f.max_y, ref.max_y);
    EXPECT_EQ(f.saturated_x, ref.saturated_x);
    EXPECT_EQ(f.saturated_y, ref.saturated_y);
    std::uint64_t chatter = 0;
    for (std::size_t b = 0; b < diagnosis::kButtons; ++b) {
        // Button codes run on from BTN_LEFT. One that the records never mention is compared with
        // an empty ButtonRef, so it must show no presses, chatter or holds.
        const ButtonRef r = ref.buttons.count(BTN_LEFT + static_cast<int>(b)) ? ref.buttons.at(BTN_LEFT + static_cast<int>(b))
                                                                                : ButtonRef{};
        const diagnosis::ButtonFigures& bf = f.buttons[b];
        EXPECT_EQ(bf.presses, r.presses) << diagnosis::kButtonNames[b];
        EXPECT_EQ(bf.shortest_hold_us, r.shortest_hold) << diagnosis::kButtonNames[b];
        EXPECT_EQ(bf.shortest_gap_us, r.shortest_gap) << diagnosis::kButtonNames[b];
        EXPECT_EQ(bf.chatter, r.chatter) << diagnosis::kButtonNames[b];
        EXPECT_EQ(bf.suspect, r.suspect) << diagnosis::kButtonNames[b];
        EXPECT_EQ(bf.arrived_together, r.together) << diagnosis::kButtonNames[b];
        chatter += r.chatter;
    }
    // The total must be the sum over the buttons, whatever the length of the list of single cases.
    EXPECT_EQ(f.chatter_count, chatter);
    expect_wheel(f.vertical, ref.vertical);
    expect_wheel(f.horizontal, ref.horizontal);
}

}  // namespace diagnosis_test
