#include "diagnosis/mouse_diagnosis.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace diagnosis {

namespace {

constexpr std::int64_t kUsPerSecond = 1'000'000;
constexpr std::int64_t kSaturatedCount = 127;  // the largest count of an 8-bit report
// Time stamps beyond this many seconds (about 31,700 years) are taken as this: no sum of
// microseconds can overflow.
constexpr std::int64_t kMaxSeconds = std::int64_t{1} << 40;
// The bound of the time since the start, in us: twice the span of two stamps, so that with the
// stamps' own bounds no sum or difference of times can overflow.
constexpr std::int64_t kMaxElapsedUs = std::int64_t{1} << 61;
// A report's sum past this is taken as this, so that its size stays representable.
constexpr std::int64_t kMaxSum = std::int64_t{1} << 50;

// Clamping after each addition is enough: 2^50 plus one 32-bit value is far from the 64-bit limit.
std::int64_t clamp_sum(std::int64_t sum) { return std::clamp(sum, -kMaxSum, kMaxSum); }

// The nearest-rank percentile's rank among n: at least p % of them at or below it.
std::uint64_t percentile_rank(std::uint64_t n, std::uint64_t p) {
    // Adding 99 rounds the division up: for n = 10, p = 99 gives 1089 / 100 = 10 and p = 1 gives
    // 109 / 100 = 1.
    return std::max<std::uint64_t>(1, (p * n + 99) / 100);
}

int sign(std::int64_t v) { return (v > 0) - (v < 0); }

// Within a tenth of reference_us.
bool within_tenth(std::int64_t us, std::int64_t reference_us) {
    return kToleranceTenths * std::llabs(us - reference_us) <= reference_us;
}

// What a run of busy intervals is held against: the period of the standard rate the interval
// is at, or the interval itself off the grid.
std::int64_t run_period_of(std::int64_t interval_us) {
    const int rate = standard_rate_of(interval_us);
    return rate != 0 ? kUsPerSecond / rate : interval_us;
}

// The counts a report of an absolute pointer moved on an axis: none before its first position.
std::int64_t abs_step(const std::optional<std::int32_t>& now, const std::optional<std::int32_t>& before) {
    if (!now || !before) return 0;
    return std::llabs(std::int64_t{*now} - *before);
}

}  // namespace

int standard_rate_of(std::int64_t interval_us) {
    for (const int rate : kStandardRatesHz) {
        const std::int64_t period_us = kUsPerSecond / rate;
        // Multiplying the difference keeps the test exact in integers. 1100 us is still 1000 Hz
        // (10 * 100 <= 1000), 1101 us is not. Neighbouring periods differ by a factor of two, so
        // the bands cannot overlap and the order of the rates does not matter.
        if (kToleranceTenths * std::llabs(interval_us - period_us) <= period_us) return rate;
    }
    return 0;
}

std::optional<double> WheelFigures::units_per_detent() const {
    const std::uint64_t detents = detents_positive + detents_negative;
    if (detents == 0 || hi_res_units == 0) return std::nullopt;
    return static_cast<double>(hi_res_units) / static_cast<double>(detents);
}

// ---- IntervalCounts

void MouseDiagnosis::IntervalCounts::add(std::int64_t us) {
    const auto i = static_cast<std::size_t>(std::clamp<std::int64_t>(us, 0, kBurstGapUs));
    ++counts_[i];
    ++block_counts_[i / kBlock];
    ++total_;
}

void MouseDiagnosis::IntervalCounts::clear() {
    std::fill(counts_.begin(), counts_.end(), 0);
    block_counts_.fill(0);
    total_ = 0;
}

std::int64_t MouseDiagnosis::IntervalCounts::at_rank(std::uint64_t rank) const {
    std::uint64_t seen = 0;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        if (seen + block_counts_[b] < rank) {
            seen += block_counts_[b];
            continue;
        }
        for (std::size_t i = b * kBlock; i < std::min(kValues, (b + 1) * kBlock); ++i) {
            seen += counts_[i];
            if (seen >= rank) return static_cast<std::int64_t>(i);
        }
    }
    return kBurstGapUs;
}

std::uint64_t MouseDiagnosis::IntervalCounts::below(std::int64_t us) const {
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(us, 0, kValues));
    std::uint64_t n = 0;
    const std::size_t full = end / kBlock;
    for (std::size_t b = 0; b < full; ++b) n += block_counts_[b];
    for (std::size_t i = full * kBlock; i < end; ++i) n += counts_[i];
    return n;
}

std::uint64_t MouseDiagnosis::IntervalCounts::on_grid(std::int64_t period_us) const {
    if (period_us <= 0) return 0;
    std::uint64_t n = 0;
    for (std::size_t b = 0; b < kBlocks; ++b) {
        if (block_counts_[b] == 0) continue;
        for (std::size_t i = b * kBlock; i < std::min(kValues, (b + 1) * kBlock); ++i) {
            if (counts_[i] == 0) continue;
            const auto us = static_cast<std::int64_t>(i);
            const std::int64_t k = (us + period_us / 2) / period_us;
            if (k >= 1 && kToleranceTenths * std::llabs(us - k * period_us) <= period_us) n += counts_[i];
        }
    }
    return n;
}

std::uint64_t MouseDiagnosis::IntervalCounts::count_between(std::int64_t lo_us, std::int64_t hi_us) const {
    if (hi_us < lo_us) return 0;
    return below(hi_us + 1) - below(lo_us);
}

// ---- MouseDiagnosis

MouseDiagnosis::MouseDiagnosis(Thresholds thresholds, Stamps stamps) : thresholds_(thresholds), stamps_(stamps) {}

void MouseDiagnosis::reset() {
    const Thresholds thresholds = thresholds_;
    const Stamps stamps = stamps_;
    DiagnosisObserver* const observer = observer_;
    *this = MouseDiagnosis(thresholds, stamps);
    observer_ = observer;
}

Event event_of(const input_event& ev) {
    return Event{std::clamp<std::int64_t>(ev.input_event_sec, -kMaxSeconds, kMaxSeconds) * kUsPerSecond +
                     std::clamp<std::int64_t>(ev.input_event_usec, -kUsPerSecond, kUsPerSecond),
                 ev.type, ev.code, ev.value};
}

void MouseDiagnosis::add_event(const Event& ev) {
    constexpr std::int64_t kMaxUs = (kMaxSeconds + 1) * kUsPerSecond;
    const std::int64_t abs_us = std::clamp(ev.t_us, -kMaxUs, kMaxUs);
    if (!have_origin_) {
        have_origin_ = true;
        origin_us_ = abs_us;
    }
    if (abs_us - origin_us_ < last_us_) {
        // The clock was set back: time goes on from the event before, and the burst ends.
        ++steps_back_;
        origin_us_ = abs_us - last_us_;
        last_motion_us_.reset();
        burst_has_interval_ = false;
        last_interval_us_ = 0;
        run_length_ = 0;
    }
    // Time since the start never passes a bound: a file that steps back and forward again
    // without end would otherwise carry it past what the differences of two times can hold.
    const std::int64_t t_us = std::min(abs_us - origin_us_, kMaxElapsedUs);
    last_us_ = t_us;
    // A hold after a short gap that has lasted long enough is one already, released or not.
    for (std::size_t b = 0; b < kButtons; ++b) {
        ButtonState& s = button_state_[b];
        if (s.down && s.pending_gap_us && t_us - s.press_us >= thresholds_.suspect_hold_gaps * *s.pending_gap_us) suspect(b);
    }
    if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
        ++events_;
        ++syn_dropped_;
        drop_report();
        if (observer_ != nullptr) observer_->dropped(t_us);
        dropping_ = true;
        return;
    }
    if (dropping_) {
        dropping_ = !(ev.type == EV_SYN && ev.code == SYN_REPORT);
        return;
    }
    ++events_;
    switch (ev.type) {
        case EV_SYN:
            if (ev.code == SYN_REPORT) end_report(t_us);
            break;
        case EV_REL:
            switch (ev.code) {
                case REL_X:
                    rel_x_ = clamp_sum(rel_x_ + ev.value);
                    has_motion_ = has_motion_ || ev.value != 0;
                    break;
                case REL_Y:
                    rel_y_ = clamp_sum(rel_y_ + ev.value);
                    has_motion_ = has_motion_ || ev.value != 0;
                    break;
                case REL_WHEEL: vwheel_.detents = clamp_sum(vwheel_.detents + ev.value); break;
                case REL_HWHEEL: hwheel_.detents = clamp_sum(hwheel_.detents + ev.value); break;
                case REL_WHEEL_HI_RES:
                    vwheel_.hi_res = clamp_sum(vwheel_.hi_res + ev.value);
                    vwheel_.has_hi_res = true;
                    break;
                case REL_HWHEEL_HI_RES:
                    hwheel_.hi_res = clamp_sum(hwheel_.hi_res + ev.value);
                    hwheel_.has_hi_res = true;
                    break;
                default: break;
            }
            break;
        case EV_ABS:
            if (ev.code == ABS_X) abs_x_ = ev.value, has_motion_ = true;
            if (ev.code == ABS_Y) abs_y_ = ev.value, has_motion_ = true;
            break;
        case EV_KEY:
            if (ev.code >= BTN_LEFT && ev.code < BTN_LEFT + kButtons)
                key(static_cast<std::size_t>(ev.code - BTN_LEFT), ev.value, t_us);
            break;
        default: break;
    }
}

void MouseDiagnosis::drop_report() {
    rel_x_ = rel_y_ = 0;
    abs_x_.reset();
    abs_y_.reset();
    has_motion_ = false;
    vwheel_ = hwheel_ = Wheel{};
    // What was lost is counted as such: no interval spans it.
    last_motion_us_.reset();
    burst_has_interval_ = false;
    last_interval_us_ = 0;
    run_length_ = 0;
}

void MouseDiagnosis::end_report(std::int64_t t_us) {
    ++reports_;
    TakenReport taken;
    if (has_motion_) {
        ++motion_reports_;
        max_x_ = std::max(max_x_, std::abs(rel_x_));
        max_y_ = std::max(max_y_, std::abs(rel_y_));
        if (std::abs(rel_x_) == kSaturatedCount) ++saturated_x_;
        if (std::abs(rel_y_) == kSaturatedCount) ++saturated_y_;
        const std::int64_t counts = std::max({std::abs(rel_x_), std::abs(rel_y_), abs_step(abs_x_, last_abs_x_),
                                              abs_step(abs_y_, last_abs_y_)});
        if (abs_x_) last_abs_x_ = abs_x_;
        if (abs_y_) last_abs_y_ = abs_y_;
        if (last_motion_us_) {
            const std::int64_t interval_us = t_us - *last_motion_us_;
            if (interval_us == 0) {
                ++same_time_;  // read together: the burst goes on from the same time
            } else if (interval_us > 0 && interval_us <= kBurstGapUs) {
                taken.busy = add_interval(interval_us, t_us, counts);
                taken.interval_us = interval_us;
            } else {
                taken.gap_from_us = *last_motion_us_;
                burst_has_interval_ = false;  // a pause (or a clock set back) ends the burst
                last_interval_us_ = 0;
                run_length_ = 0;
            }
        }
        last_motion_us_ = t_us;
        last_counts_ = counts;
    }
    if (vwheel_.detents != 0 || vwheel_.hi_res != 0) wheel(vwheel_, vstate_, vertical_, t_us);
    if (hwheel_.detents != 0 || hwheel_.hi_res != 0) wheel(hwheel_, hstate_, horizontal_, t_us);
    if (observer_ != nullptr) {
        taken.t_us = t_us;
        taken.motion = has_motion_;
        taken.dx = rel_x_;
        taken.dy = rel_y_;
        taken.wheel_detents = vwheel_.detents;
        taken.hwheel_detents = hwheel_.detents;
        observer_->report(taken);
    }
    rel_x_ = rel_y_ = 0;
    abs_x_.reset();
    abs_y_.reset();
    has_motion_ = false;
    vwheel_ = hwheel_ = Wheel{};
}

bool MouseDiagnosis::add_interval(std::int64_t interval_us, std::int64_t t_us, std::int64_t counts) {
    if (!burst_has_interval_) {
        burst_has_interval_ = true;
        ++bursts_;
    }
    const auto u = static_cast<std::uint64_t>(interval_us);
    if (counts_.count() == 0 || interval_us < min_us_) min_us_ = interval_us;
    max_us_ = std::max(max_us_, interval_us);
    counts_.add(interval_us);
    sum_us_ += u;
    sum_sq_us_ += u * u;
    if (interval_us < kHistogramEdgesUs.front()) {
        ++below_histogram_;
    } else if (interval_us >= kHistogramEdgesUs.back()) {
        ++above_histogram_;
    } else {
        const auto upper = std::upper_bound(kHistogramEdgesUs.begin(), kHistogramEdgesUs.end(), interval_us);
        ++histogram_[static_cast<std::size_t>(upper - kHistogramEdgesUs.begin() - 1)];
    }

    // Stamped when read, the times are the reads': nothing tells the mouse's polls.
    if (stamps_ == Stamps::kWhenRead) return false;
    // A gap of k polls after a report of a mouse sending at every poll, its motion delivered
    // with the report after: polls missed. A mouse that slowed sends a count or so after it.
    if (period_us_ > 0 && last_interval_us_ > 0) {
        const std::int64_t polls = (interval_us + period_us_ / 2) / period_us_;
        const bool one_poll_before = (last_interval_us_ + period_us_ / 2) / period_us_ == 1;
        if (polls >= 2 && one_poll_before && last_counts_ >= thresholds_.busy_counts &&
            2 * counts >= (2 * polls - 1) * last_counts_)
            missed_polls_ += static_cast<std::uint64_t>(polls - 1);
    }
    last_interval_us_ = interval_us;

    // Only a busy interval tells the polling rate; the others tell the hand's speed, and
    // neither extend nor break a run.
    if (counts < thresholds_.busy_counts) return false;
    busy_counts_.add(interval_us);
    recent_[recent_added_++ % kRecentIntervals] = BusyInterval{t_us, interval_us};
    if (run_length_ > 0 && within_tenth(interval_us, run_period_us_)) {
        ++run_length_;
    } else {
        run_period_us_ = run_period_of(interval_us);
        run_length_ = 1;
        run_start_us_ = t_us;
    }
    if (run_length_ == thresholds_.switch_run_intervals) {
        period_us_ = run_period_us_;
        const int rate = standard_rate_of(run_period_us_);
        if (rate != 0) {
            if (established_rate_ != 0 && rate != established_rate_) {
                ++switch_count_;
                if (switches_.size() < kMaxListed) switches_.push_back(RateSwitch{established_rate_, rate, run_start_us_});
            }
            established_rate_ = rate;
        }
    }
    return true;
}

void MouseDiagnosis::key(std::size_t button, std::int32_t value, std::int64_t t_us) {
    ButtonState& s = button_state_[button];
    ButtonFigures& f = buttons_[button];
    if (value == 1 && !s.down) {
        s.down = true;
        s.press_us = t_us;
        ++f.presses;
        PressKind kind = PressKind::kPress;
        if (s.release_us && t_us == *s.release_us) {
            ++f.arrived_together;
        } else if (s.release_us) {
            const std::int64_t gap_us = t_us - *s.release_us;
            f.shortest_gap_us = std::min(f.shortest_gap_us.value_or(gap_us), gap_us);
            if (gap_us < thresholds_.chatter_us) {
                ++f.chatter;
                ++chatter_count_;
                if (chatter_.size() < kMaxListed) chatter_.push_back(Chatter{button, t_us, gap_us});
                kind = PressKind::kChatter;
            } else if (gap_us < thresholds_.suspect_gap_us && s.last_hold_us >= thresholds_.suspect_hold_gaps * gap_us) {
                s.pending_gap_us = gap_us;  // judged once the hold after it is known
            }
        }
        if (observer_ != nullptr) observer_->button(button, true, kind, t_us);
    } else if (value == 0 && s.down) {
        s.down = false;
        const std::int64_t hold_us = t_us - s.press_us;
        if (hold_us == 0)
            ++f.arrived_together;
        else
            f.shortest_hold_us = std::min(f.shortest_hold_us.value_or(hold_us), hold_us);
        s.pending_gap_us.reset();  // the hold was shorter than a suspect's (a longer one was judged as it went)
        s.last_hold_us = hold_us;
        s.release_us = t_us;
        if (observer_ != nullptr) observer_->button(button, false, PressKind::kPress, t_us);
    }
}

void MouseDiagnosis::suspect(std::size_t button) {
    ButtonState& s = button_state_[button];
    ++buttons_[button].suspect;
    s.pending_gap_us.reset();
    // Only now is the press before this hold known to be suspect: marked at its time.
    if (observer_ != nullptr) observer_->suspect(button, s.press_us);
}

void MouseDiagnosis::wheel(const Wheel& w, WheelState& s, WheelFigures& f, std::int64_t t_us) {
    if (w.detents > 0) f.detents_positive += static_cast<std::uint64_t>(w.detents);
    if (w.detents < 0) f.detents_negative += static_cast<std::uint64_t>(-w.detents);
    f.hi_res_units += static_cast<std::uint64_t>(std::llabs(w.hi_res));
    // A detent sent with far less high-resolution motion than a detent since the one before it
    // (the same way): the wheel scrolls twice. Drivers send the detent with the value that
    // completes it, or once the remainder passes half a detent; after a reversal their
    // rounding may send it early, so only a detent the same way as the last one is judged.
    s.has_hi_res = s.has_hi_res || w.has_hi_res;
    s.hi_res_since_detent = clamp_sum(s.hi_res_since_detent + w.hi_res);
    if (w.detents != 0) {
        const int d = sign(w.detents);
        if (s.had_hi_res_at_detent && s.detent_dir == d &&
            2 * std::int64_t{d} * s.hi_res_since_detent < (2 * std::llabs(w.detents) - 1) * kHiResPerDetent)
            ++f.double_scroll_frames;
        s.detent_dir = d;
        s.hi_res_since_detent = 0;
        s.had_hi_res_at_detent = s.has_hi_res;
    }
    const int dir = w.detents != 0 ? sign(w.detents) : sign(w.hi_res);
    if (dir == 0) return;
    if (s.before_dir == dir && s.last_dir == -dir && t_us - s.last_us <= thresholds_.reversal_window_us &&
        s.last_us - s.before_us <= thresholds_.reversal_window_us) {
        ++f.reversals;
        if (f.reversal_at_us.size() < kMaxListed) f.reversal_at_us.push_back(s.last_us);
        if (observer_ != nullptr) observer_->reversal(&f == &vertical_, s.last_us);
    }
    s.before_dir = s.last_dir;
    s.before_us = s.last_us;
    s.last_dir = dir;
    s.last_us = t_us;
}

std::vector<BusyInterval> MouseDiagnosis::busy_intervals_since(std::int64_t since_us) const {
    std::vector<BusyInterval> out;
    const std::uint64_t kept = std::min<std::uint64_t>(recent_added_, kRecentIntervals);
    for (std::uint64_t i = recent_added_ - kept; i < recent_added_; ++i) {
        const BusyInterval& b = recent_[i % kRecentIntervals];
        if (b.at_us >= since_us) out.push_back(b);
    }
    return out;
}

Figures MouseDiagnosis::figures() const {
    Figures f;
    f.stamps = stamps_;
    f.events = events_;
    f.frames = reports_;
    f.motion_reports = motion_reports_;
    f.duration_us = last_us_;
    f.time_steps_back = steps_back_;
    f.chatter_threshold_us = thresholds_.chatter_us;
    f.thresholds = thresholds_;
    IntervalFigures& in = f.intervals;
    in.count = counts_.count();
    in.bursts = bursts_;
    in.same_time = same_time_;
    if (in.count > 0) {
        const std::uint64_t n = in.count;
        in.median_us = counts_.at_rank(percentile_rank(n, 50));
        in.p1_us = counts_.at_rank(percentile_rank(n, 1));
        in.p99_us = counts_.at_rank(percentile_rank(n, 99));
        in.min_us = min_us_;
        in.max_us = max_us_;
        const long double mean = static_cast<long double>(sum_us_) / static_cast<long double>(n);
        const long double var = static_cast<long double>(sum_sq_us_) / static_cast<long double>(n) - mean * mean;
        in.mean_us = static_cast<double>(mean);
        in.sd_us = static_cast<double>(std::sqrt(std::max<long double>(var, 0)));
        const std::int64_t m = in.median_us;
        if (m > 0) in.rate_hz = static_cast<double>(kUsPerSecond) / static_cast<double>(m);
        in.standard_rate_hz = m > 0 ? standard_rate_of(m) : 0;
        in.busy_count = busy_counts_.count();
        if (in.busy_count > 0) {
            in.polling_interval_us = busy_counts_.at_rank(percentile_rank(in.busy_count, 50));
            if (in.polling_interval_us > 0) {
                in.polling_rate_hz = static_cast<double>(kUsPerSecond) / static_cast<double>(in.polling_interval_us);
                in.polling_standard_rate_hz = standard_rate_of(in.polling_interval_us);
            }
        }
        if (in.polling_interval_us > 0)
            in.steady_share = static_cast<double>(counts_.on_grid(in.polling_interval_us)) / static_cast<double>(n);

    }
    in.missed_polls = missed_polls_;
    in.histogram = histogram_;
    in.below_histogram = below_histogram_;
    in.above_histogram = above_histogram_;
    f.rate_switch_count = switch_count_;
    f.rate_switches = switches_;
    f.syn_dropped = syn_dropped_;
    f.max_x = max_x_;
    f.max_y = max_y_;
    f.saturated_x = saturated_x_;
    f.saturated_y = saturated_y_;
    f.buttons = buttons_;
    f.chatter_count = chatter_count_;
    f.chatter = chatter_;
    f.vertical = vertical_;
    f.horizontal = horizontal_;
    for (std::size_t b = 0; b < kButtons; ++b) f.held[b] = button_state_[b].down;
    // The median of the last second's busy intervals, as the polling rate's is of them all.
    std::vector<BusyInterval> recent = busy_intervals_since(last_us_ - thresholds_.recent_us);
    if (!recent.empty()) {
        f.recent_busy_count = recent.size();
        const auto mid = recent.begin() + static_cast<std::ptrdiff_t>(percentile_rank(recent.size(), 50) - 1);
        std::nth_element(recent.begin(), mid, recent.end(),
                         [](const BusyInterval& a, const BusyInterval& b) { return a.interval_us < b.interval_us; });
        if (mid->interval_us > 0)
            f.recent_polling_rate_hz = static_cast<double>(kUsPerSecond) / static_cast<double>(mid->interval_us);
    }
    return f;
}

}  // namespace diagnosis
