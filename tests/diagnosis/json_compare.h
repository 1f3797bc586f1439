// Checks the JSON report of a recording against the figures computed from its records.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "diagnosis/mouse_diagnosis.h"
#include "reference.h"

namespace diagnosis_test {

using Json = std::map<std::string, std::string>;

// A missing key comes back as text naming it, so a comparison with EXPECT_EQ fails and shows which
// key is absent. Where the caller passes the text to std::stod, the leading "<" makes that throw
// std::invalid_argument instead.
inline std::string field(const Json& j, const std::string& key) {
    const auto it = j.find(key);
    return it == j.end() ? "<missing " + key + ">" : it->second;
}
// An empty optional becomes "null", the text expected for a figure that has no value, which keeps
// it apart from a real 0.
inline std::string opt_text(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "null"; }

// Figures are mostly compared as text, so the number format must match too. EXPECT checks carry on
// after a mismatch, so one run can list several wrong fields. chatter_us must be the threshold the
// report was made with.
inline void expect_json_matches_reference(const Json& j, const Records& records,
                                          std::int64_t chatter_us = diagnosis::kDefaultChatterUs) {
    const Reference ref = reference(records, chatter_us);
    EXPECT_EQ(field(j, "intervals.count"), std::to_string(ref.intervals.size()));
    EXPECT_EQ(field(j, "motion_reports"), std::to_string(ref.motion_reports));
    EXPECT_EQ(field(j, "intervals.same_time"), std::to_string(ref.same_time));
    EXPECT_EQ(field(j, "time_steps_back"), std::to_string(ref.steps_back));
    EXPECT_EQ(field(j, "dropped.syn_dropped"), std::to_string(ref.syn_dropped));
    // Ranks, the first and last interval and the mean need at least one interval; front() and
    // back() on an empty vector would be undefined behaviour.
    if (!ref.intervals.empty()) {
        EXPECT_EQ(field(j, "intervals.median_us"), std::to_string(ref.rank(50)));
        EXPECT_EQ(field(j, "intervals.p1_us"), std::to_string(ref.rank(1)));
        EXPECT_EQ(field(j, "intervals.p99_us"), std::to_string(ref.rank(99)));
        // Taking the ends as minimum and maximum relies on ref.intervals being in ascending order.
        EXPECT_EQ(field(j, "intervals.min_us"), std::to_string(ref.intervals.front()));
        EXPECT_EQ(field(j, "intervals.max_us"), std::to_string(ref.intervals.back()));
        // The tolerance is half a unit of the third decimal plus a small relative part: a mean of
        // 1000 allows 0.000501.
        EXPECT_NEAR(std::stod(field(j, "intervals.mean_us")), ref.mean(), 0.0005 + 1e-9 * ref.mean());
        // The relative part scales with the mean, not the deviation: a mean of 1000 allows 0.002
        // in all.
        EXPECT_NEAR(std::stod(field(j, "intervals.sd_us")), ref.sd(), 0.001 + 1e-6 * ref.mean());
        if (ref.polling() > 0)
            EXPECT_NEAR(std::stod(field(j, "intervals.steady_share")), ref.steady(), 0.5e-6);
        else
            EXPECT_EQ(field(j, "intervals.steady_share"), "null");
        EXPECT_EQ(field(j, "intervals.busy_count"), std::to_string(ref.busy.size()));
        const std::int64_t polling = ref.polling();
        EXPECT_EQ(field(j, "intervals.polling_interval_us"), polling > 0 ? std::to_string(polling) : "null");
        // A rate of 0 stands for no standard rate and is expected as "null".
        EXPECT_EQ(field(j, "intervals.polling_standard_rate_hz"),
                  polling > 0 && standard_rate(polling) ? std::to_string(standard_rate(polling)) : "null");
        EXPECT_EQ(field(j, "dropped.missed_polls"), std::to_string(ref.missed_polls));
        const int rate = diagnosis::standard_rate_of(ref.rank(50));
        EXPECT_EQ(field(j, "intervals.standard_rate_hz"), rate ? std::to_string(rate) : "null");
        // Adding 1 to bin_of makes room for -1: slot 0 counts intervals below the range, slots 1
        // to 17 the bins, slot 18 those above. The size must change together with kHistogramBins.
        std::array<std::uint64_t, 19> bins{};
        for (auto x : ref.intervals) ++bins[static_cast<std::size_t>(Reference::bin_of(x) + 1)];
        EXPECT_EQ(field(j, "intervals.histogram.below"), std::to_string(bins[0]));
        for (std::size_t b = 0; b < diagnosis::kHistogramBins; ++b)
            EXPECT_EQ(field(j, "intervals.histogram.counts." + std::to_string(b)), std::to_string(bins[b + 1])) << b;
        EXPECT_EQ(field(j, "intervals.histogram.above"), std::to_string(bins[18]));
    }
    // From here on the checks also run when there are no intervals.
    EXPECT_EQ(field(j, "rate_switches.count"), std::to_string(ref.switches));
    EXPECT_EQ(field(j, "motion.max_x"), std::to_string(ref.max_x));
    EXPECT_EQ(field(j, "motion.max_y"), std::to_string(ref.max_y));
    EXPECT_EQ(field(j, "motion.saturated_x"), std::to_string(ref.saturated_x));
    EXPECT_EQ(field(j, "motion.saturated_y"), std::to_string(ref.saturated_y));
    std::uint64_t chatter = 0;
    for (std::size_t b = 0; b < diagnosis::kButtons; ++b) {
        // kButtonNames must follow the order of the consecutive button codes from BTN_LEFT: index
        // 1 is BTN_RIGHT, index 2 BTN_MIDDLE.
        const int code = BTN_LEFT + static_cast<int>(b);
        // A button without an entry is compared with a default ButtonRef, so its fields must still
        // be in the report.
        const ButtonRef r = ref.buttons.count(code) ? ref.buttons.at(code) : ButtonRef{};
        const std::string k = std::string("buttons.") + diagnosis::kButtonNames[b] + ".";
        EXPECT_EQ(field(j, k + "presses"), std::to_string(r.presses)) << k;
        EXPECT_EQ(field(j, k + "shortest_hold_us"), opt_text(r.shortest_hold)) << k;
        EXPECT_EQ(field(j, k + "shortest_gap_us"), opt_text(r.shortest_gap)) << k;
        EXPECT_EQ(field(j, k + "chatter"), std::to_string(r.chatter)) << k;
        EXPECT_EQ(field(j, k + "suspect"), std::to_string(r.suspect)) << k;
        EXPECT_EQ(field(j, k + "arrived_together"), std::to_string(r.together)) << k;
        chatter += r.chatter;
    }
    EXPECT_EQ(field(j, "chatter.count"), std::to_string(chatter));
    EXPECT_EQ(field(j, "chatter.threshold_us"), std::to_string(chatter_us));
    // w.up counts the positive direction, which is "right" on the horizontal wheel. Both tuples
    // must have the same type to share one braced list.
    for (const auto& [axis, w, pos, neg] : {std::tuple{"vertical", ref.vertical, "up", "down"},
                                           std::tuple{"horizontal", ref.horizontal, "right", "left"}}) {
        const std::string k = std::string("wheel.") + axis + ".";
        EXPECT_EQ(field(j, k + "detents_" + pos), std::to_string(w.up));
        EXPECT_EQ(field(j, k + "detents_" + neg), std::to_string(w.down));
        EXPECT_EQ(field(j, k + "hi_res_units"), std::to_string(w.hi_res));
        EXPECT_EQ(field(j, k + "reversals"), std::to_string(w.reversals));
        EXPECT_EQ(field(j, k + "double_scroll_frames"), std::to_string(w.double_scroll));
    }
}

}  // namespace diagnosis_test
