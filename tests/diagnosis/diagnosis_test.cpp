// The diagnosis over synthetic frames: each case is checked against the figures computed
// straight from its records, and against what the case was made to show.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>

#include "compare.h"
#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/report.h"

namespace diagnosis_test {
namespace {

using diagnosis::Figures;

// A steady stream: n reports period_us apart from t0_us, moving two counts right (a busy
// mouse, which sends at every poll).
void stream(Records& r, std::int64_t t0_us, int n, std::int64_t period_us, int counts = 2) {
    for (int i = 0; i < n; ++i) motion(r, t0_us + i * period_us, counts, 0);
}

// A small deterministic generator, so the jitter is the same every run.
struct Lcg {
    // The fixed start value makes the sequence repeat. Another seed or one extra call to next()
    // changes every jittered time after it.
    std::uint32_t s = 12345;
    int next(int below) {
        // The product wraps modulo 2^32, which is well defined for unsigned arithmetic. A signed
        // state would overflow here.
        s = s * 1103515245U + 12345U;
        // The upper 16 bits are used because the low bits of such a generator repeat after short
        // cycles. The result lies in 0 to below - 1, and below must be positive, since zero would
        // divide by zero.
        return static_cast<int>((s >> 16) % static_cast<std::uint32_t>(below));
    }
};

// One row of the parameterised test. make builds the input, and expect holds figures worked out by
// hand, so an error shared by the diagnosis and the reference would still be noticed.
struct Case {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    std::function<Records()> make;
    // An ASSERT inside this function ends only this function, not the test that calls it. That is
    // enough to guard an index into a list that may be too short.
    std::function<void(const Figures&)> expect;
};

std::vector<Case> cases() {
    return {
        {"Steady1000",
         [] {
             Records r;
             stream(r, 0, 500, 1000);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.intervals.count, 499u);
             EXPECT_EQ(f.intervals.median_us, 1000);
             EXPECT_EQ(f.intervals.standard_rate_hz, 1000);
             EXPECT_DOUBLE_EQ(f.intervals.steady_share, 1.0);
             EXPECT_EQ(f.intervals.histogram[6], 499u);  // the 1 ms bin
             EXPECT_EQ(f.rate_switch_count, 0u);
             EXPECT_EQ(f.intervals.bursts, 1u);
         }},
        {"Switcher125And1000",
         [] {
             Records r;
             stream(r, 0, 101, 1000);             // 100 intervals at 1 ms, to 100 ms
             stream(r, 108'000, 20, 8000);        // then 20 at 8 ms (the first from 100 ms)
             stream(r, 108'000 + 19 * 8000 + 1000, 100, 1000);  // and back to 1 ms
             return r;
         },
         [](const Figures& f) {
             ASSERT_EQ(f.rate_switch_count, 2u);
             ASSERT_EQ(f.rate_switches.size(), 2u);
             EXPECT_EQ(f.rate_switches[0].from_hz, 1000);
             EXPECT_EQ(f.rate_switches[0].to_hz, 125);
             EXPECT_EQ(f.rate_switches[0].at_us, 108'000);
             EXPECT_EQ(f.rate_switches[1].from_hz, 125);
             EXPECT_EQ(f.rate_switches[1].to_hz, 1000);
             EXPECT_EQ(f.rate_switches[1].at_us, 108'000 + 19 * 8000 + 1000);
             EXPECT_EQ(f.intervals.standard_rate_hz, 1000);
             EXPECT_EQ(f.intervals.missed_polls, 0u);  // a slower rate is not polls missed
         }},
        {"Jittered8000",
         [] {
             Records r;
             Lcg g;
             std::int64_t t = 0;
             for (int i = 0; i < 4000; ++i) {
                 motion(r, t, 2, 1);
                 t += 125 + g.next(61) - 30;  // 95 to 155 us
             }
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.intervals.standard_rate_hz, 8000);
             EXPECT_GT(f.intervals.sd_us, 10.0);
             EXPECT_LT(f.intervals.steady_share, 0.6);
             EXPECT_GE(f.intervals.min_us, 95);
             EXPECT_LE(f.intervals.max_us, 155);
             EXPECT_EQ(f.rate_switch_count, 0u);  // jitter is not a switch
         }},
        {"Dropped",
         [] {
             Records r;
             stream(r, 0, 10, 1000);
             r.push_back(ev(9400, EV_REL, REL_X, 40));  // in the frame the loss cut short
             r.push_back(ev(9500, EV_SYN, SYN_DROPPED, 0));
             r.push_back(ev(9600, EV_REL, REL_X, 5));  // after the loss, up to its SYN_REPORT: dropped
             r.push_back(ev(9600, EV_SYN, SYN_REPORT, 0));
             stream(r, 12'000, 10, 1000);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.syn_dropped, 1u);
             EXPECT_EQ(f.intervals.count, 18u);  // none spans the loss
             EXPECT_EQ(f.intervals.bursts, 2u);
             EXPECT_EQ(f.max_x, 2);
             EXPECT_EQ(f.frames, 20u);
         }},
        {"MissedPolls",
         [] {
             Records r;
             stream(r, 0, 50, 1000, 3);
             motion(r, 49'000 + 4000, 12, 0);  // three polls withheld, their motion sent late
             stream(r, 54'000, 20, 1000, 3);
             motion(r, 73'000 + 2000, 5, 0);  // one withheld: 5 of 6 counts, still late
             stream(r, 76'000, 20, 1000, 3);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.intervals.missed_polls, 4u);
             EXPECT_EQ(f.intervals.max_us, 4000);
         }},
        {"ASlowWiredMouseMissesNone",
         [] {
             Records r;
             stream(r, 0, 50, 1000, 3);
             motion(r, 49'000 + 4000, 1, 0);  // the hand slowed: a count after 4 polls
             motion(r, 55'000, 2, 0);
             motion(r, 56'000, 4, 0);  // and sped up again
             motion(r, 58'000, 5, 0);  // 2 polls, under 1.5 times the motion: sped up, not late
             stream(r, 59'000, 20, 1000, 3);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.intervals.missed_polls, 0u);
             EXPECT_EQ(f.intervals.polling_standard_rate_hz, 1000);
         }},
        {"PauseEndsBurst",
         [] {
             Records r;
             stream(r, 0, 10, 1000);
             stream(r, 9000 + 50'001, 10, 1000);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.intervals.count, 18u);
             EXPECT_EQ(f.intervals.bursts, 2u);
         }},
        {"WallClockStepBack",
         [] {
             Records r;
             stream(r, 10'000'000, 20, 1000);
             button(r, 10'030'000, BTN_LEFT, true);
             stream(r, 9'000'000, 20, 1000);  // the clock set back a second
             button(r, 9'040'000, BTN_LEFT, false);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.time_steps_back, 1u);
             EXPECT_EQ(f.intervals.count, 38u);  // none spans the step
             EXPECT_EQ(f.intervals.bursts, 2u);
             EXPECT_EQ(f.buttons[0].shortest_hold_us, 40'000);  // 10 ms before it, 40 after
             EXPECT_EQ(f.duration_us, 70'000);
             EXPECT_GE(f.intervals.min_us, 0);
         }},
        {"EvenCountMedianTakesTheLowerMiddle",
         [] {
             Records r;
             // Four intervals: 1000, 1000, 3000, 3000: the median is the 2nd (nearest rank).
             for (const std::int64_t t : {0, 1000, 2000, 5000, 8000}) motion(r, t, 2, 0);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.intervals.count, 4u);
             EXPECT_EQ(f.intervals.median_us, 1000);
             EXPECT_EQ(f.intervals.polling_interval_us, 1000);
         }},
        {"ExactlyTheBurstGapIsAnInterval",
         [] {
             Records r;
             for (const std::int64_t t : {0, 50'000, 100'001}) motion(r, t, 2, 0);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.intervals.count, 1u);  // 50 ms is one; 50.001 ms ends the burst
             EXPECT_EQ(f.intervals.max_us, 50'000);
         }},
        {"ExactlyTheChatterThresholdIsNotChatter",
         [] {
             Records r;
             button(r, 0, BTN_LEFT, true);
             button(r, 500'000, BTN_LEFT, false);
             button(r, 524'999, BTN_LEFT, true);  // 24.999 ms: chatter
             button(r, 1'000'000, BTN_LEFT, false);
             button(r, 1'025'000, BTN_LEFT, true);  // 25 ms: suspect inside the long holds
             button(r, 1'500'000, BTN_LEFT, false);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.buttons[0].chatter, 1u);
             EXPECT_EQ(f.buttons[0].suspect, 1u);
         }},
        {"AReversalNeedsBothGapsWithin200ms",
         [] {
             Records r;
             wheel(r, 0, 1, 120);
             wheel(r, 100'000, -1, -120);
             wheel(r, 300'001, 1, 120);  // 200.001 ms after the step back: no reversal
             wheel(r, 400'000, -1, -120);
             wheel(r, 600'000, 1, 120);  // both gaps exactly 200 ms: one
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.vertical.reversals, 1u);
             ASSERT_EQ(f.vertical.reversal_at_us.size(), 1u);
             EXPECT_EQ(f.vertical.reversal_at_us[0], 400'000);
         }},
        {"Saturated",
         [] {
             Records r;
             motion(r, 0, 127, -3);
             motion(r, 1000, -127, -127);
             motion(r, 2000, 126, 128);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.saturated_x, 2u);
             EXPECT_EQ(f.saturated_y, 1u);
             EXPECT_EQ(f.max_x, 127);
             EXPECT_EQ(f.max_y, 128);
         }},
        {"BounceAfterRelease",
         [] {
             Records r;
             button(r, 0, BTN_LEFT, true);
             button(r, 90'000, BTN_LEFT, false);
             button(r, 93'000, BTN_LEFT, true);  // the contact bounces back
             button(r, 94'500, BTN_LEFT, false);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.buttons[0].presses, 2u);
             EXPECT_EQ(f.buttons[0].chatter, 1u);
             EXPECT_EQ(f.buttons[0].shortest_hold_us, 1500);
             EXPECT_EQ(f.buttons[0].shortest_gap_us, 3000);
             ASSERT_EQ(f.chatter.size(), 1u);
             EXPECT_EQ(f.chatter[0].at_us, 93'000);
             EXPECT_EQ(f.chatter[0].gap_us, 3000);
         }},
        {"BounceInsidePress",
         [] {
             Records r;
             button(r, 0, BTN_RIGHT, true);
             button(r, 40'000, BTN_RIGHT, false);  // a drag that drops while held
             button(r, 42'000, BTN_RIGHT, true);
             button(r, 300'000, BTN_RIGHT, false);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.buttons[1].chatter, 1u);
             EXPECT_EQ(f.buttons[1].shortest_gap_us, 2000);
             EXPECT_EQ(f.buttons[0].presses, 0u);
             ASSERT_EQ(f.chatter.size(), 1u);
             EXPECT_EQ(f.chatter[0].button, 1u);
         }},
        {"GameClickingAgainstBounce",
         [] {
             Records r;
             // A person clicking 5 to 7 times a second: holds of 80 to 120 ms, gaps of 59 to 77.
             Lcg g;
             std::int64_t t = 0;
             for (int i = 0; i < 40; ++i) {
                 button(r, t, BTN_LEFT, true);
                 t += 80'000 + g.next(40'001);
                 button(r, t, BTN_LEFT, false);
                 t += 59'000 + g.next(18'001);
             }
             // A hold of about a second that lets go for 35 ms inside it: a worn switch.
             button(r, 10'000'000, BTN_RIGHT, true);
             button(r, 10'500'000, BTN_RIGHT, false);
             button(r, 10'535'000, BTN_RIGHT, true);
             button(r, 11'000'000, BTN_RIGHT, false);
             // The same at the end of the recording, the hold after it still in progress.
             button(r, 12'000'000, BTN_SIDE, true);
             button(r, 12'200'000, BTN_SIDE, false);
             button(r, 12'240'000, BTN_SIDE, true);
             motion(r, 12'400'000, 1, 0);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.buttons[0].presses, 40u);
             EXPECT_EQ(f.buttons[0].chatter, 0u);
             EXPECT_EQ(f.buttons[0].suspect, 0u);
             EXPECT_EQ(f.buttons[1].suspect, 1u);
             EXPECT_EQ(f.buttons[3].suspect, 1u);
             EXPECT_EQ(f.chatter_count, 0u);
         }},
        {"WheelReversal",
         [] {
             Records r;
             for (int i = 0; i < 3; ++i) wheel(r, i * 50'000, 1, 120);
             wheel(r, 150'000, -1, -120);  // one step back inside the run
             wheel(r, 200'000, 1, 120);
             wheel(r, 250'000, 1, 120);
             wheel(r, 1'000'000, -1, -120);  // a new run the other way: no reversal
             wheel(r, 1'050'000, -1, -120);
             wheel(r, 1'100'000, 0, std::nullopt, false);
             wheel(r, 2'000'000, 2, std::nullopt, true);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.vertical.reversals, 1u);
             ASSERT_EQ(f.vertical.reversal_at_us.size(), 1u);
             EXPECT_EQ(f.vertical.reversal_at_us[0], 150'000);
             EXPECT_EQ(f.vertical.detents_positive, 5u);
             EXPECT_EQ(f.vertical.detents_negative, 3u);
             EXPECT_EQ(f.vertical.units_per_detent(), 120.0);
             EXPECT_EQ(f.vertical.double_scroll_frames, 0u);
             EXPECT_EQ(f.horizontal.detents_positive, 2u);
             EXPECT_FALSE(f.horizontal.units_per_detent());
         }},
        {"DoubleScrollFault",
         [] {
             Records r;
             // A high-resolution wheel whose driver sends a whole detent with every 1/8 step.
             for (int i = 0; i < 16; ++i) wheel(r, i * 8000, 1, 15);
             // A sound one: eight 1/8 steps, the detent with the eighth.
             for (int i = 0; i < 24; ++i) wheel(r, 500'000 + i * 8000, i % 8 == 7 ? 1 : 0, 15, true);
             return r;
         },
         [](const Figures& f) {
             EXPECT_EQ(f.vertical.double_scroll_frames, 15u);  // the first has no detent before it
             EXPECT_EQ(f.vertical.units_per_detent(), 15.0);
             EXPECT_EQ(f.horizontal.double_scroll_frames, 0u);
             EXPECT_EQ(f.horizontal.units_per_detent(), 120.0);
             EXPECT_EQ(f.horizontal.reversals, 0u);
         }},
        {"SoundHighResolutionWheels",
         [] {
             Records r;
             // Steps of 15 to 45 units, down then up. Vertical: the detent in the frame whose
             // step completes it. Horizontal: once the remainder passes half a detent, what is
             // sent taken from it, so a reversal can send one after a few units.
             Lcg g;
             std::int64_t t = 0, vsum = 0, vsent = 0, remainder = 0;
             for (int i = 0; i < 400; ++i, t += 10'000) {
                 const int dir = (i / 100) % 2 ? -1 : 1;
                 const int step = dir * (15 + g.next(31));
                 vsum += step;
                 const std::int64_t vdetents = vsum / 120 - vsent;
                 vsent += vdetents;
                 wheel(r, t, static_cast<int>(vdetents), step);
                 remainder += step;
                 int hdetents = 0;
                 if (std::abs(remainder) >= 60) {
                     hdetents = static_cast<int>(remainder / 120);
                     if (hdetents == 0) hdetents = remainder > 0 ? 1 : -1;
                     remainder -= hdetents * 120;
                 }
                 wheel(r, t + 5000, hdetents, step, true);
             }
             return r;
         },
         [](const Figures& f) {
             EXPECT_GT(f.vertical.detents_positive, 40u);
             EXPECT_EQ(f.vertical.double_scroll_frames, 0u);
             EXPECT_GT(f.horizontal.detents_negative, 40u);
             EXPECT_EQ(f.horizontal.double_scroll_frames, 0u);
         }},
    };
}

// A mouse polled rate_hz times a second: its sensor gathers counts at the hand's speed, and at
// a poll it sends a report only when a whole count is there on an axis. The hand makes strokes
// of 300 ms with pauses between, each stroke speeding up and slowing down, the peaks of ten
// strokes from min_peak to max_peak counts a second, most of them gentle; poll times jitter by
// up to 2 % of the period.
// dropout_polls: a wireless mouse that withholds that many polls at the peak of the fastest
// stroke of each ten and sends their motion with the poll after.
struct ModelMouse {
    int rate_hz = 1000;
    double min_peak = 200, max_peak = 30'000;
    double shape = 2;  // the peaks go as step^shape: the higher, the fewer fast strokes
    int strokes = 40;
    int dropout_polls = 0;
};

// withheld: the polls the wireless mouse withheld, where given.
Records model_mouse(const ModelMouse& m, std::uint64_t* withheld_polls = nullptr) {
    Records r;
    Lcg g;
    const double period_us = 1e6 / m.rate_hz;
    std::int64_t poll = 0;
    double gathered_x = 0, gathered_y = 0;
    int withheld = 0;
    for (int stroke = 0; stroke < m.strokes; ++stroke) {
        const double step = static_cast<double>(stroke % 10) / 9.0;
        const double peak = m.min_peak * std::pow(m.max_peak / m.min_peak, std::pow(step, m.shape));
        const double angle = 0.4 * stroke;
        const auto polls = static_cast<std::int64_t>(0.3 * m.rate_hz);
        for (std::int64_t i = 0; i < polls; ++i, ++poll) {
            const double phase = static_cast<double>(i) / static_cast<double>(polls);
            const double speed = peak * std::sin(3.14159265 * phase);  // counts a second
            gathered_x += speed * std::cos(angle) / m.rate_hz;
            gathered_y += speed * std::sin(angle) / m.rate_hz;
            const auto dx = static_cast<int>(gathered_x), dy = static_cast<int>(gathered_y);
            if (dx == 0 && dy == 0) continue;
            if (m.dropout_polls > 0 && stroke % 10 == 9 && i == polls / 2) withheld = m.dropout_polls;
            if (withheld > 0) {
                --withheld;
                if (withheld_polls) ++*withheld_polls;
                continue;
            }
            gathered_x -= dx;
            gathered_y -= dy;
            const auto jitter = static_cast<std::int64_t>(period_us * (g.next(41) - 20) / 1000.0);
            motion(r, static_cast<std::int64_t>(static_cast<double>(poll) * period_us) + jitter, dx, dy);
        }
        poll += static_cast<std::int64_t>(0.2 * m.rate_hz);  // a pause of 200 ms
        gathered_x = gathered_y = 0;
    }
    return r;
}

TEST(ModelMouse, ThePollingRateIsTheMousesAtEveryRateAndHandSpeed) {
    for (const int rate : {125, 500, 1000, 8000}) {
        SCOPED_TRACE(rate);
        const Records r = model_mouse({.rate_hz = rate});
        const Figures f = diagnose(r);
        expect_matches_reference(f, r);
        EXPECT_EQ(f.intervals.polling_standard_rate_hz, rate);
        EXPECT_NEAR(f.intervals.polling_rate_hz, rate, rate / 50.0);
        EXPECT_EQ(f.rate_switch_count, 0u);
        EXPECT_GT(f.intervals.steady_share, 0.95);
        EXPECT_EQ(f.intervals.missed_polls, 0u);
    }
}

TEST(ModelMouse, AWirelessDropoutIsCountedInMissedPollsAtEveryRate) {
    for (const int rate : {125, 500, 1000, 8000}) {
        for (const int dropout : {1, 3}) {
            SCOPED_TRACE(std::to_string(rate) + " a second, " + std::to_string(dropout) + " polls withheld");
            std::uint64_t withheld = 0;
            // Peaks to 80,000 counts a second: 10 a poll at 8,000 a second.
            const Records r = model_mouse({.rate_hz = rate, .max_peak = 80'000, .dropout_polls = dropout}, &withheld);
            const Figures f = diagnose(r);
            expect_matches_reference(f, r);
            EXPECT_EQ(withheld, 4u * static_cast<std::uint64_t>(dropout));
            EXPECT_EQ(f.intervals.missed_polls, withheld);
            EXPECT_EQ(f.intervals.polling_standard_rate_hz, rate);
        }
    }
}

TEST(ModelMouse, AGentleHandSetsTheTypicalIntervalButNotThePollingRate) {
    // Nine strokes of 400 counts a second at their peak, one of 3,000: under a count a poll at
    // 1,000 a second but for that one, under two at 8,000 always.
    for (const int rate : {1000, 8000}) {
        SCOPED_TRACE(rate);
        const Records r = model_mouse({.rate_hz = rate, .min_peak = 400, .max_peak = 3000, .shape = 6});
        const Figures f = diagnose(r);
        expect_matches_reference(f, r);
        EXPECT_LT(f.intervals.rate_hz, 0.7 * rate);  // 1 / median: the hand's pace
        EXPECT_EQ(f.rate_switch_count, 0u);
        EXPECT_EQ(f.intervals.missed_polls, 0u);  // the sensor had nothing to send
        if (rate == 1000) {
            EXPECT_EQ(f.intervals.polling_standard_rate_hz, 1000);
            EXPECT_GT(f.intervals.steady_share, 0.95);
        } else {
            EXPECT_EQ(f.intervals.polling_interval_us, 0);  // never 2 counts a poll: not seen, not guessed
        }
    }
}

class Synthetic : public ::testing::TestWithParam<Case> {};

// Runs once for each case, with two independent checks on the same figures: the general comparison
// with the reference, then the numbers particular to the case.
TEST_P(Synthetic, FiguresEqualTheReferenceAndShowTheFault) {
    const Records records = GetParam().make();
    const Figures f = diagnose(records);
    expect_matches_reference(f, records);
    GetParam().expect(f);
}

// cases() is called when the tests are registered, but each make() waits until its own test runs.
INSTANTIATE_TEST_SUITE_P(Frames, Synthetic, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

TEST(Diagnosis, ChatterThresholdMovesGapsBetweenChatterAndSuspect) {
    // Holds of 300 ms with gaps of 10, 30 and 60 ms between them.
    Records r;
    for (const auto& [press, release] : {std::pair{0, 300}, {310, 610}, {640, 940}, {1000, 1300}}) {
        button(r, press * 1000, BTN_MIDDLE, true);
        button(r, release * 1000, BTN_MIDDLE, false);
    }
    for (const std::int64_t chatter_us : {25'000, 40'000, 5'000, 100'000}) {
        SCOPED_TRACE(chatter_us);
        const Figures f = diagnose(r, chatter_us);
        expect_matches_reference(f, r, chatter_us);
        EXPECT_EQ(f.chatter_threshold_us, chatter_us);
    }
    EXPECT_EQ(diagnose(r, 40'000).buttons[2].chatter, 2u);
    EXPECT_EQ(diagnose(r, 40'000).buttons[2].suspect, 1u);
    EXPECT_EQ(diagnose(r, 5'000).buttons[2].suspect, 3u);
}

TEST(Diagnosis, TheTerminalsReportsReadTogetherAreNoIntervalsAndClaimNoPollingRate) {
    // 4 reports a read, reads 4 ms apart, mickeys of cells; a side button pressed and released
    // in one read; a left click over two reads.
    Records r;
    for (int read = 0; read < 100; ++read)
        for (int i = 0; i < 4; ++i) motion(r, read * 4000, 8, i % 2 ? 16 : 0);
    button(r, 500'000, BTN_SIDE, true);
    button(r, 500'000, BTN_SIDE, false);
    button(r, 600'000, BTN_LEFT, true);
    button(r, 700'000, BTN_LEFT, false);
    diagnosis::MouseDiagnosis d(diagnosis::kDefaultChatterUs, diagnosis::Stamps::kWhenRead);
    d.add_report(r);
    const Figures f = d.figures();
    EXPECT_EQ(f.stamps, diagnosis::Stamps::kWhenRead);
    EXPECT_EQ(f.intervals.count, 99u);
    EXPECT_EQ(f.intervals.same_time, 300u);
    EXPECT_EQ(f.intervals.median_us, 4000);
    EXPECT_EQ(f.intervals.polling_interval_us, 0);  // the reads' pace is not the mouse's
    EXPECT_EQ(f.intervals.missed_polls, 0u);
    EXPECT_EQ(f.rate_switch_count, 0u);
    EXPECT_EQ(f.buttons[3].arrived_together, 1u);
    EXPECT_FALSE(f.buttons[3].shortest_hold_us);  // not a hold of 0 ms
    EXPECT_EQ(f.buttons[0].shortest_hold_us, 100'000);
    // A device's stamps: the same counts apart, and the rest as the reference has it.
    expect_matches_reference(diagnose(r), r);
}

TEST(Diagnosis, NowBesideSoFarTheLastSecondsPollingRateAndTheButtonsHeld) {
    Records r;
    stream(r, 0, 3000, 1000);          // 3 s at 1,000 a second
    stream(r, 3'000'000, 200, 8000);   // then 1.6 s at 125
    button(r, 4'600'000, BTN_RIGHT, true);
    button(r, 4'600'000, BTN_MIDDLE, true);
    button(r, 4'650'000, BTN_MIDDLE, false);
    const Figures f = diagnose(r);
    EXPECT_EQ(f.intervals.polling_standard_rate_hz, 1000);  // so far
    EXPECT_DOUBLE_EQ(f.recent_polling_rate_hz, 125.0);       // now
    EXPECT_EQ(f.recent_busy_count, 118u);  // the reports from 3.65 s, a second before the last event
    EXPECT_EQ(f.held, (std::array<bool, diagnosis::kButtons>{false, true, false, false, false, false, false}));
    diagnosis::MouseDiagnosis d;
    d.add_report(r);
    const auto recent = d.busy_intervals_since(4'000'000);
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().at_us, 4'000'000);
    EXPECT_EQ(recent.back().interval_us, 8000);
}

// The diagnosis takes plain events, so analysis does not hang on the word size of the machine
// whose kernel stamped them: the same events give the same figures either way, and times at
// the ends of the range overflow nothing.
TEST(Diagnosis, PlainEventsGiveTheFiguresOfTheKernelsRecords) {
    Records r;
    stream(r, 0, 50, 1000);
    button(r, 10'000, BTN_LEFT, true);
    button(r, 30'000, BTN_LEFT, false);
    button(r, 40'000, BTN_LEFT, true);  // chatter
    wheel(r, 70'000, 1, 120);
    r.push_back(ev(80'000, EV_SYN, SYN_DROPPED, 0));
    stream(r, 90'000, 5, 8000);
    std::vector<diagnosis::Event> plain;
    for (const input_event& e : r)
        plain.push_back({static_cast<std::int64_t>(e.input_event_sec) * 1'000'000 + e.input_event_usec, e.type, e.code, e.value});
    diagnosis::MouseDiagnosis d;
    d.add_report(plain);
    EXPECT_EQ(diagnosis::json_report(d.figures(), "x"), diagnosis::json_report(diagnose(r), "x"));

    diagnosis::MouseDiagnosis ends;
    for (const std::int64_t t : {INT64_MIN, INT64_MAX, INT64_MIN})
        ends.add_report(std::vector<diagnosis::Event>{{t, EV_REL, REL_X, 1}, {t, EV_SYN, SYN_REPORT, 0}});
    const Figures f = ends.figures();
    EXPECT_EQ(f.time_steps_back, 1u);
    EXPECT_GT(f.duration_us, 0);
    // Forward to the last stamp and back again, over and over: the time since the start stops
    // at its bound instead of overflowing (the sanitizers' build tells).
    diagnosis::MouseDiagnosis seesaw;
    for (int i = 0; i < 8; ++i)
        for (const std::int64_t t : {INT64_MIN, INT64_MAX})
            seesaw.add_report(std::vector<diagnosis::Event>{{t, EV_REL, REL_X, 1}, {t, EV_SYN, SYN_REPORT, 0}});
    const Figures g = seesaw.figures();
    EXPECT_GE(g.time_steps_back, 1u);
    EXPECT_GT(g.duration_us, 0);
}

// The thresholds are one value: others than the defaults judge the same records otherwise, and
// the reports state those the figures were judged by, not the defaults.
TEST(Diagnosis, ThresholdsGivenAsOneValueJudgeAndAreStated) {
    Records r;
    button(r, 0, BTN_LEFT, true);
    button(r, 500'000, BTN_LEFT, false);
    button(r, 540'000, BTN_LEFT, true);  // 40 ms between long holds: suspect by default
    button(r, 1'000'000, BTN_LEFT, false);
    wheel(r, 2'000'000, 1, 120);
    wheel(r, 2'150'000, -1, -120);
    wheel(r, 2'300'000, 1, 120);  // both gaps 150 ms: a reversal by default
    const Figures defaults = diagnose(r);
    EXPECT_EQ(defaults.buttons[0].suspect, 1u);
    EXPECT_EQ(defaults.vertical.reversals, 1u);
    diagnosis::MouseDiagnosis d(diagnosis::Thresholds{.suspect_gap_us = 30'000, .reversal_window_us = 100'000});
    d.add_report(r);
    const Figures f = d.figures();
    EXPECT_EQ(f.buttons[0].suspect, 0u);
    EXPECT_EQ(f.vertical.reversals, 0u);
    EXPECT_NE(diagnosis::text_report(f, "x").find("a gap under 30 ms between holds of 4 times"), std::string::npos);
    EXPECT_NE(diagnosis::json_report(f, "x").find("\"suspect_below_us\": 30000"), std::string::npos);
}

TEST(Diagnosis, ResetForgetsAndTakesANewOrigin) {
    diagnosis::MouseDiagnosis d;
    Records r;
    stream(r, 0, 10, 1000);
    button(r, 20'000, BTN_LEFT, true);
    d.add_report(r);
    d.reset();
    Records after;
    stream(after, 5'000'000, 3, 2000);
    d.add_report(after);
    const Figures f = d.figures();
    EXPECT_EQ(f.intervals.count, 2u);
    EXPECT_EQ(f.intervals.median_us, 2000);
    EXPECT_EQ(f.buttons[0].presses, 0u);
    EXPECT_EQ(f.duration_us, 4000);
}

// The argument is an interval in microseconds and the result a rate in Hz, with 0 for no match.
// The ten percent applies to the interval: 900 us is 1111 Hz, more than ten percent above 1000 Hz,
// and is still accepted.
TEST(Diagnosis, StandardRatesTakeTenPercentEitherSide) {
    EXPECT_EQ(diagnosis::standard_rate_of(1000), 1000);
    EXPECT_EQ(diagnosis::standard_rate_of(900), 1000);
    EXPECT_EQ(diagnosis::standard_rate_of(1100), 1000);
    // The upper bound of 1100 us is included, so one microsecond more is already outside.
    EXPECT_EQ(diagnosis::standard_rate_of(1101), 0);
    EXPECT_EQ(diagnosis::standard_rate_of(29'412), 0);  // 34 reports a second: off the grid
    EXPECT_EQ(diagnosis::standard_rate_of(8000), 125);
    EXPECT_EQ(diagnosis::standard_rate_of(125), 8000);
}

// A single report has no predecessor and so no interval. It still counts as a motion report, and
// the missing median must lead to rate 0.
TEST(Diagnosis, NoIntervalsGivesEmptyFigures) {
    Records r;
    motion(r, 0, 3, 0);
    const Figures f = diagnose(r);
    EXPECT_EQ(f.intervals.count, 0u);
    EXPECT_EQ(f.intervals.standard_rate_hz, 0);
    EXPECT_EQ(f.motion_reports, 1u);
}

}  // namespace
}  // namespace diagnosis_test
