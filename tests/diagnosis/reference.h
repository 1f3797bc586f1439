// Synthetic mouse frames as plain records, and the figures computed straight from the raw
// records, a few lines each, independently of the diagnosis module the tests check.
#pragma once

#include <linux/input.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>
#include "support/input_records.h"

namespace diagnosis_test {

using testing_support::Records;

using testing_support::ev;
using testing_support::time_us;

// An axis that did not move gets no record. With both at 0 only the SYN_REPORT is left, a frame
// that reference() does not count as motion.
inline void motion(Records& r, std::int64_t t_us, int dx, int dy) {
    if (dx != 0) r.push_back(ev(t_us, EV_REL, REL_X, dx));
    if (dy != 0) r.push_back(ev(t_us, EV_REL, REL_Y, dy));
    r.push_back(ev(t_us, EV_SYN, SYN_REPORT, 0));
}
inline void button(Records& r, std::int64_t t_us, std::uint16_t code, bool down) {
    r.push_back(ev(t_us, EV_MSC, MSC_SCAN, 0x90001));
    r.push_back(ev(t_us, EV_KEY, code, down ? 1 : 0));
    r.push_back(ev(t_us, EV_SYN, SYN_REPORT, 0));
}
// A wheel frame: detents on REL_WHEEL and, when hi_res is given, REL_WHEEL_HI_RES.
inline void wheel(Records& r, std::int64_t t_us, int detents, std::optional<int> hi_res, bool horizontal = false) {
    if (detents != 0) r.push_back(ev(t_us, EV_REL, horizontal ? REL_HWHEEL : REL_WHEEL, detents));
    // A hi_res of 0 still writes its record, which is not the same as passing nullopt: reference()
    // notes that the record was present.
    if (hi_res) r.push_back(ev(t_us, EV_REL, horizontal ? REL_HWHEEL_HI_RES : REL_WHEEL_HI_RES, *hi_res));
    r.push_back(ev(t_us, EV_SYN, SYN_REPORT, 0));
}

struct ButtonRef {
    std::uint64_t presses = 0, chatter = 0, suspect = 0, together = 0;
    // Empty until a first hold or gap has been measured, so that 0 remains a possible measurement.
    std::optional<std::int64_t> shortest_hold, shortest_gap;
};

struct WheelRef {
    std::uint64_t up = 0, down = 0, hi_res = 0, reversals = 0, double_scroll = 0;
};

struct Reference {
    std::vector<std::int64_t> intervals;  // sorted
    std::vector<std::int64_t> busy;       // sorted: those ending in a report of 2 or more counts on an axis
    std::uint64_t switches = 0, missed_polls = 0, same_time = 0, steps_back = 0;
    std::uint64_t syn_dropped = 0, motion_reports = 0, saturated_x = 0, saturated_y = 0;
    std::int32_t max_x = 0, max_y = 0;
    std::map<int, ButtonRef> buttons;  // by key code
    WheelRef vertical, horizontal;

    std::int64_t rank(double p) const {
        const auto n = static_cast<double>(intervals.size());
        const auto r = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100.0 * n)));
        return intervals[r - 1];
    }
    double mean() const {
        double s = 0;
        for (auto x : intervals) s += static_cast<double>(x);
        return s / static_cast<double>(intervals.size());
    }
    double sd() const {
        const double m = mean();
        double s = 0;
        for (auto x : intervals) s += (static_cast<double>(x) - m) * (static_cast<double>(x) - m);
        return std::sqrt(s / static_cast<double>(intervals.size()));
    }
    // The polling interval: the median of the busy intervals; 0 without one.
    std::int64_t polling() const {
        if (busy.empty()) return 0;
        return busy[static_cast<std::size_t>(std::max(1.0, std::ceil(0.5 * static_cast<double>(busy.size())))) - 1];
    }
    // Within a tenth of a polling interval of a whole number of them; 0 without one.
    double steady() const {
        const std::int64_t p = polling();
        return static_cast<double>(std::count_if(intervals.begin(), intervals.end(), [&](std::int64_t x) {
                   for (std::int64_t k = 1; p > 0 && k * p <= x + p; ++k)
                       if (10 * std::abs(x - k * p) <= p) return true;
                   return false;
               })) /
               static_cast<double>(intervals.size());
    }
    // Bin k holds the intervals nearest (on a log scale) to 125 us x sqrt(2)^k; -1 below, 17 above.
    static int bin_of(std::int64_t us) {
        const int k = static_cast<int>(std::floor(2.0 * std::log2(static_cast<double>(us) / 125.0) + 0.5));
        return std::clamp(k, -1, 17);
    }
};

// The standard rate whose period lies within 10 % of us; 0 when none.
inline int standard_rate(std::int64_t us) {
    for (int rate : {125, 250, 500, 1000, 2000, 4000, 8000})
        if (10 * std::abs(us - 1'000'000 / rate) <= 1'000'000 / rate) return rate;
    return 0;
}

// An interval of a burst and the count of the report that ends it.
struct Step {
    std::int64_t us = 0, counts = 0;
};

// Over the intervals of each burst, in order. Rate switches: a run of 8 busy intervals in a
// row (the others skipped), each within 10 % of the first's standard period (or of the first
// itself, off the grid), at a standard rate other than the last one established. Missed polls:
// with a polling period P from the last such run, a gap of k = round(d / P) >= 2 polls after
// an interval of one poll whose report carried c >= 2 counts, its own report carrying at least
// (k - 1/2) x c, misses k - 1 polls.
inline std::pair<std::uint64_t, std::uint64_t> switches_and_missed(const std::vector<std::vector<Step>>& bursts) {
    std::uint64_t switches = 0, missed = 0;
    int established = 0;
    std::int64_t period = 0;
    for (const auto& burst : bursts) {
        std::int64_t run_period = 0;
        int run = 0;
        for (std::size_t i = 0; i < burst.size(); ++i) {
            const Step& s = burst[i];
            if (period > 0 && i > 0) {
                const auto k = static_cast<std::int64_t>(std::llround(static_cast<double>(s.us) / static_cast<double>(period)));
                const Step& before = burst[i - 1];
                const bool one_poll = std::llround(static_cast<double>(before.us) / static_cast<double>(period)) == 1;
                if (k >= 2 && one_poll && before.counts >= 2 && 2 * s.counts >= (2 * k - 1) * before.counts) missed += k - 1;
            }
            if (s.counts < 2) continue;
            if (run > 0 && 10 * std::abs(s.us - run_period) <= run_period) {
                ++run;
            } else {
                const int rate = standard_rate(s.us);
                run_period = rate ? 1'000'000 / rate : s.us;
                run = 1;
            }
            if (run == 8) {
                period = run_period;
                const int rate = standard_rate(run_period);
                if (rate != 0) {
                    switches += established != 0 && established != rate;
                    established = rate;
                }
            }
        }
    }
    return {switches, missed};
}

inline Reference reference(const Records& records, std::int64_t chatter_us) {
    Reference ref;
    std::vector<std::vector<Step>> bursts(1);
    std::optional<int> abs_x, abs_y, last_abs_x, last_abs_y;
    bool have_last = false;  // a report of the burst before
    std::int64_t last_motion = 0;
    int x = 0, y = 0, w = 0, hw = 0, hi = 0, hhi = 0;
    bool moved = false, has_hi = false, has_hhi = false;
    std::map<int, std::int64_t> pressed_at, released_at, short_gap, last_hold;
    std::int64_t last_t = 0, shift = 0;
    bool any = false;
    std::vector<std::pair<std::int64_t, int>> vsteps, hsteps;
    struct Track {
        std::int64_t since = 0;
        int dir = 0;
        bool has = false, had = false;
    } vtrack, htrack;
    bool dropping = false;
    for (const input_event& e : records) {
        // A clock set back: time goes on from the event before, and the burst ends.
        std::int64_t t = time_us(e) + shift;
        if (any && t < last_t) {
            shift += last_t - t;
            t = last_t;
            ++ref.steps_back;
            have_last = false;
            bursts.emplace_back();
        }
        any = true;
        last_t = t;
        if (dropping) {  // after a loss, up to the next SYN_REPORT
            dropping = !(e.type == EV_SYN && e.code == SYN_REPORT);
            continue;
        }
        if (e.type == EV_REL && e.code == REL_X) x += e.value, moved |= e.value != 0;
        if (e.type == EV_REL && e.code == REL_Y) y += e.value, moved |= e.value != 0;
        if (e.type == EV_ABS && e.code == ABS_X) abs_x = e.value, moved = true;
        if (e.type == EV_ABS && e.code == ABS_Y) abs_y = e.value, moved = true;
        if (e.type == EV_REL && e.code == REL_WHEEL) w += e.value;
        if (e.type == EV_REL && e.code == REL_HWHEEL) hw += e.value;
        if (e.type == EV_REL && e.code == REL_WHEEL_HI_RES) hi += e.value, has_hi = true;
        if (e.type == EV_REL && e.code == REL_HWHEEL_HI_RES) hhi += e.value, has_hhi = true;
        if (e.type == EV_KEY && e.code >= BTN_LEFT && e.code <= BTN_BACK) {
            ButtonRef& b = ref.buttons[e.code];
            if (e.value == 1 && !pressed_at.count(e.code)) {
                ++b.presses;
                if (released_at.count(e.code) && released_at[e.code] == t) {
                    ++b.together;  // read together: no gap to tell
                } else if (released_at.count(e.code)) {
                    const std::int64_t gap = t - released_at[e.code];
                    b.shortest_gap = std::min(b.shortest_gap.value_or(gap), gap);
                    b.chatter += gap < chatter_us;
                    if (gap >= chatter_us && gap < 80'000) short_gap[e.code] = gap;
                }
                pressed_at[e.code] = t;
            } else if (e.value == 0 && pressed_at.count(e.code)) {
                const std::int64_t hold = t - pressed_at[e.code];
                if (hold == 0)
                    ++b.together;
                else
                    b.shortest_hold = std::min(b.shortest_hold.value_or(hold), hold);
                // Suspect: a gap of chatter to 80 ms with holds of 4 gaps or more either side.
                if (short_gap.count(e.code) && hold >= 4 * short_gap[e.code] && last_hold[e.code] >= 4 * short_gap[e.code])
                    ++b.suspect;
                short_gap.erase(e.code);
                last_hold[e.code] = hold;
                pressed_at.erase(e.code);
                released_at[e.code] = t;
            }
        }
        if (e.type == EV_SYN && e.code == SYN_DROPPED) {
            ++ref.syn_dropped;
            dropping = true;
            have_last = false;
            bursts.emplace_back();
            abs_x.reset(), abs_y.reset();
            x = y = w = hw = hi = hhi = 0;
            moved = has_hi = has_hhi = false;
        }
        if (e.type != EV_SYN || e.code != SYN_REPORT) continue;
        if (moved) {
            ++ref.motion_reports;
            ref.max_x = std::max(ref.max_x, std::abs(x));
            ref.max_y = std::max(ref.max_y, std::abs(y));
            ref.saturated_x += std::abs(x) == 127;
            ref.saturated_y += std::abs(y) == 127;
            int counts = std::max(std::abs(x), std::abs(y));
            if (abs_x && last_abs_x) counts = std::max(counts, std::abs(*abs_x - *last_abs_x));
            if (abs_y && last_abs_y) counts = std::max(counts, std::abs(*abs_y - *last_abs_y));
            if (abs_x) last_abs_x = abs_x;
            if (abs_y) last_abs_y = abs_y;
            if (have_last && t == last_motion) {
                ++ref.same_time;  // not an interval; the burst goes on
            } else if (have_last && t - last_motion <= 50'000 && t > last_motion) {
                ref.intervals.push_back(t - last_motion);
                if (counts >= 2) ref.busy.push_back(t - last_motion);
                bursts.back().push_back(Step{t - last_motion, counts});
            } else {
                bursts.emplace_back();
            }
            have_last = true;
            last_motion = t;
        }
        for (auto [detents, units, has, steps, wr, track] :
             {std::tuple{w, hi, has_hi, &vsteps, &ref.vertical, &vtrack},
              std::tuple{hw, hhi, has_hhi, &hsteps, &ref.horizontal, &htrack}}) {
            (detents > 0 ? wr->up : wr->down) += static_cast<std::uint64_t>(std::abs(detents));
            wr->hi_res += static_cast<std::uint64_t>(std::abs(units));
            // Double scroll: a detent frame the same way as the last detent frame, the wheel
            // having sent high-resolution values before that one, with under |detents| - 1/2
            // detents of high-resolution motion (that way) since it.
            track->has |= has && units != 0;
            track->since += units;
            if (detents != 0) {
                const int d = detents > 0 ? 1 : -1;
                wr->double_scroll += track->had && track->dir == d && d * track->since * 2 < (2 * std::abs(detents) - 1) * 120;
                track->dir = d;
                track->since = 0;
                track->had = track->has;
            }
            const int dir = detents != 0 ? (detents > 0 ? 1 : -1) : (units > 0) - (units < 0);
            if (dir != 0) steps->emplace_back(t, dir);
        }
        x = y = w = hw = hi = hhi = 0;
        abs_x.reset(), abs_y.reset();
        moved = has_hi = has_hhi = false;
    }
    std::tie(ref.switches, ref.missed_polls) = switches_and_missed(bursts);
    for (const auto& [code, at] : pressed_at)  // a hold still in progress at the end
        if (short_gap.count(code) && last_t - at >= 4 * short_gap[code] && last_hold[code] >= 4 * short_gap[code])
            ++ref.buttons[code].suspect;
    for (auto [steps, wr] : {std::pair{&vsteps, &ref.vertical}, std::pair{&hsteps, &ref.horizontal}})
        for (std::size_t i = 1; i + 1 < steps->size(); ++i) {
            const auto& [t0, d0] = (*steps)[i - 1];
            const auto& [t1, d1] = (*steps)[i];
            const auto& [t2, d2] = (*steps)[i + 1];
            wr->reversals += d0 == d2 && d1 == -d0 && t1 - t0 <= 200'000 && t2 - t1 <= 200'000;
        }
    std::sort(ref.intervals.begin(), ref.intervals.end());
    std::sort(ref.busy.begin(), ref.busy.end());
    return ref;
}

}  // namespace diagnosis_test
