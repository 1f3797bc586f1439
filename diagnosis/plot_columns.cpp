/*
 * Folds the diagnosis's callbacks into columns of extremes, sums and marks. ColumnRecorder does
 * the arithmetic and asks the subclass's open() for the column of a time; Timeline answers from a
 * vector whose step doubles as the recording grows, RecentColumns from a ring that overwrites its
 * oldest. The rate window is gathered beside the columns and reaches one when a report of another
 * window comes, or by finish(), which the end of a recording therefore needs. A pointer from
 * open() is for use at once: a later open() may move, merge or overwrite the column.
 */
#include "diagnosis/plot_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace diagnosis::plot {

namespace {

// Times past this (over 2,000 years) are taken as this, so that a column's index never overflows.
constexpr std::int64_t kMaxTimeUs = std::int64_t{1} << 56;

// A time below zero becomes 0, so that the casts to an unsigned index below never see a negative
// number.
std::int64_t clamp_time(std::int64_t t_us) { return std::clamp<std::int64_t>(t_us, 0, kMaxTimeUs); }

}  // namespace

void Column::merge(const Column& o) {
    // The zeros of a side without reports are defaults, not measurements: merging an empty column
    // into one with dx_min 5 must leave 5, not 0. The same goes for the three groups after this.
    if (o.reports > 0) {
        dx_min = reports > 0 ? std::min(dx_min, o.dx_min) : o.dx_min;
        dx_max = reports > 0 ? std::max(dx_max, o.dx_max) : o.dx_max;
        dy_min = reports > 0 ? std::min(dy_min, o.dy_min) : o.dy_min;
        dy_max = reports > 0 ? std::max(dy_max, o.dy_max) : o.dy_max;
    }
    if (o.intervals > 0) {
        interval_min_us = intervals > 0 ? std::min(interval_min_us, o.interval_min_us) : o.interval_min_us;
        interval_max_us = intervals > 0 ? std::max(interval_max_us, o.interval_max_us) : o.interval_max_us;
    }
    if (o.rate_windows > 0) {
        rate_min_hz = rate_windows > 0 ? std::min(rate_min_hz, o.rate_min_hz) : o.rate_min_hz;
        rate_max_hz = rate_windows > 0 ? std::max(rate_max_hz, o.rate_max_hz) : o.rate_max_hz;
    }
    if (o.speed_windows > 0) {
        speed_min = speed_windows > 0 ? std::min(speed_min, o.speed_min) : o.speed_min;
        speed_max = speed_windows > 0 ? std::max(speed_max, o.speed_max) : o.speed_max;
    }
    // The counters are added after the extremes, since the tests above ask whether this column had
    // anything before the merge.
    speed_windows += o.speed_windows;
    reports += o.reports;
    intervals += o.intervals;
    rate_windows += o.rate_windows;
    count_max = std::max(count_max, o.count_max);
    distance += o.distance;
    gap = gap || o.gap;
    dropped += o.dropped;
    for (std::size_t b = 0; b < kButtons; ++b) buttons[b] |= o.buttons[b];
    wheel_up += o.wheel_up;
    wheel_down += o.wheel_down;
    hwheel_right += o.hwheel_right;
    hwheel_left += o.hwheel_left;
    wheel_reversal = wheel_reversal || o.wheel_reversal;
    hwheel_reversal = hwheel_reversal || o.hwheel_reversal;
}

// ---- ColumnRecorder

Column ColumnRecorder::fresh() const {
    // Takes the state of down_ at the moment of the call, so a button held over many columns shows
    // in those where no event of its own fell.
    Column c;
    for (std::size_t b = 0; b < kButtons; ++b)
        if (down_[b]) c.buttons[b] = kHeld;
    return c;
}

void ColumnRecorder::clear_state() {
    down_ = {};
    window_.reset();
    window_intervals_ = 0;
    window_sum_us_ = 0;
    window_distance_ = 0;
}

void ColumnRecorder::end_window() {
    // The window goes to the column that holds its start: window 12 to the column of 1,200,000 us.
    // That column may be gone from a ring, and then the window is dropped.
    Column* c = window_ ? open(*window_ * kRateWindowUs) : nullptr;
    if (c != nullptr && window_intervals_ > 0 && window_sum_us_ > 0) {
        // 100 busy intervals that sum to 100,000 us give 1e6 * 100 / 100,000 = 1000 Hz.
        const double rate_hz = 1e6 * window_intervals_ / static_cast<double>(window_sum_us_);
        c->rate_min_hz = c->rate_windows > 0 ? std::min(c->rate_min_hz, rate_hz) : rate_hz;
        c->rate_max_hz = c->rate_windows > 0 ? std::max(c->rate_max_hz, rate_hz) : rate_hz;
        ++c->rate_windows;
    }
    // A window without movement leaves no speed, so speed_min is the slowest window that moved,
    // not 0.
    if (c != nullptr && window_distance_ > 0) {
        const double speed = window_distance_ * 1e6 / kRateWindowUs;
        c->speed_min = c->speed_windows > 0 ? std::min(c->speed_min, speed) : speed;
        c->speed_max = c->speed_windows > 0 ? std::max(c->speed_max, speed) : speed;
        ++c->speed_windows;
    }
    window_.reset();
    window_intervals_ = 0;
    window_sum_us_ = 0;
    window_distance_ = 0;
}

// A second call finds no window in progress and changes nothing.
void ColumnRecorder::finish() { end_window(); }

void ColumnRecorder::report(const TakenReport& r) {
    const std::int64_t t_us = clamp_time(r.t_us);
    const std::int64_t window = t_us / kRateWindowUs;
    // The counts moved; std::hypot's care for overflow is not needed below 2^50 a report.
    const auto dx = static_cast<double>(r.dx), dy = static_cast<double>(r.dy);
    const double moved = r.motion ? std::sqrt(dx * dx + dy * dy) : 0;
    // The old window is closed before this report is added to the sums, or its movement would
    // count in the wrong window.
    if (window_ && *window_ != window) end_window();
    if (r.motion) {
        window_ = window;
        window_distance_ += moved;
    }
    if (r.interval_us && r.busy) {
        ++window_intervals_;
        window_sum_us_ += *r.interval_us;
    }
    if (r.gap_from_us) mark_gap(clamp_time(*r.gap_from_us), t_us);
    Column* c = open(t_us);
    // A report too old for any kept column has still counted towards its rate window above.
    if (c == nullptr) return;
    if (r.motion) {
        if (c->reports == 0) {
            c->dx_min = c->dx_max = r.dx;
            c->dy_min = c->dy_max = r.dy;
        } else {
            c->dx_min = std::min(c->dx_min, r.dx);
            c->dx_max = std::max(c->dx_max, r.dx);
            c->dy_min = std::min(c->dy_min, r.dy);
            c->dy_max = std::max(c->dy_max, r.dy);
        }
        ++c->reports;
        c->count_max = std::max<std::int64_t>({c->count_max, std::abs(r.dx), std::abs(r.dy)});
        c->distance += moved;
    }
    // Busy or not, the interval counts here; the rate window above takes busy ones alone.
    if (r.interval_us) {
        const std::int64_t i = *r.interval_us;
        c->interval_min_us = c->intervals > 0 ? std::min(c->interval_min_us, i) : i;
        c->interval_max_us = c->intervals > 0 ? std::max(c->interval_max_us, i) : i;
        ++c->intervals;
    }
    if (r.wheel_detents > 0) c->wheel_up += r.wheel_detents;
    // Subtracting a negative number: -3 detents add 3 to wheel_down, which stays a positive count.
    if (r.wheel_detents < 0) c->wheel_down -= r.wheel_detents;
    if (r.hwheel_detents > 0) c->hwheel_right += r.hwheel_detents;
    if (r.hwheel_detents < 0) c->hwheel_left -= r.hwheel_detents;
}

void ColumnRecorder::button(std::size_t button, bool down, PressKind kind, std::int64_t t_us) {
    // The columns up to this one take the state before the change.
    Column* c = open(clamp_time(t_us));
    // Kept even when the column is gone, as fresh() starts later columns from it.
    down_[button] = down;
    if (c == nullptr) return;
    // A release sets kHeld too, as the button was down until then. A press and a release in one
    // column give 1 | 2 | 4 = 7.
    std::uint8_t mark = kHeld | (down ? kPressed : kReleased);
    if (kind == PressKind::kChatter) mark |= kChatter;
    c->buttons[button] |= mark;
}

void ColumnRecorder::suspect(std::size_t button, std::int64_t press_us) {
    if (Column* c = open(clamp_time(press_us))) c->buttons[button] |= kSuspect;
}

void ColumnRecorder::reversal(bool vertical, std::int64_t t_us) {
    if (Column* c = open(clamp_time(t_us))) (vertical ? c->wheel_reversal : c->hwheel_reversal) = true;
}

void ColumnRecorder::dropped(std::int64_t t_us) {
    if (Column* c = open(clamp_time(t_us))) ++c->dropped;
}

// ---- Timeline

Timeline::Timeline(std::size_t capacity, std::int64_t first_step_us)
    : capacity_(std::max<std::size_t>(capacity, 2)), step_us_(std::max<std::int64_t>(first_step_us, 1)) {}

// Column i goes into i / 2, so five columns become three, the last one alone. Pairs begin at even
// indices, which keeps column k at [k * step, (k + 1) * step) with the new step.
void Timeline::double_step() {
    std::vector<Column> merged((columns_.size() + 1) / 2);
    for (std::size_t i = 0; i < columns_.size(); ++i) merged[i / 2].merge(columns_[i]);
    columns_ = std::move(merged);
    step_us_ *= 2;
}

Column* Timeline::open(std::int64_t t_us) {
    while (static_cast<std::uint64_t>(t_us / step_us_) >= capacity_) double_step();
    // Taken after the loop, which may have changed the step. With capacity 4 and step 1, time 10
    // doubles the step to 4 and lands in column 2.
    const auto k = static_cast<std::size_t>(t_us / step_us_);
    if (k >= columns_.size()) columns_.resize(k + 1, fresh());
    // Times may go back, as when a window is closed into the column of its start; the end must
    // not.
    end_us_ = std::max(end_us_, t_us);
    return &columns_[k];
}

void Timeline::mark_gap(std::int64_t from_us, std::int64_t to_us) {
    // Opened first: this creates the columns up to the end of the pause and settles step_us_
    // before the indices are worked out.
    open(to_us);
    for (auto k = static_cast<std::size_t>(from_us / step_us_); k <= static_cast<std::size_t>(to_us / step_us_); ++k)
        columns_[k].gap = true;
}

// ---- RecentColumns

RecentColumns::RecentColumns(std::size_t count, std::int64_t span_us)
    : span_us_(std::max<std::int64_t>(span_us, 1)),
      slots_(std::max<std::size_t>(count, 1)),
      slot_index_(slots_.size(), -1) {}

std::int64_t RecentColumns::index_of(std::int64_t t_us) const {
    // Multiplied before it is divided, so a column need not be a whole number of microseconds:
    // with 3 columns over 10 us, time 3 is in column 0 and time 4 in column 1.
    return clamp_time(t_us) * static_cast<std::int64_t>(slots_.size()) / span_us_;
}

void RecentColumns::reset() {
    std::fill(slots_.begin(), slots_.end(), Column{});
    std::fill(slot_index_.begin(), slot_index_.end(), -1);
    newest_.reset();
    clear_state();
}

Column* RecentColumns::slot(std::int64_t k) {
    const auto s = static_cast<std::size_t>(k % static_cast<std::int64_t>(slots_.size()));
    // Columns that are a ring's length apart share a slot, as 6 and 10 do with four slots; the
    // stored index tells which one is there.
    return slot_index_[s] == k ? &slots_[s] : nullptr;
}

const Column* RecentColumns::at(std::int64_t k) const {
    // With newest 10 and four slots, 7 to 10 pass. The test also keeps a negative k from the
    // modulo below.
    if (!newest_ || k > *newest_ || k < 0 || k <= *newest_ - static_cast<std::int64_t>(slots_.size())) return nullptr;
    const auto s = static_cast<std::size_t>(k % static_cast<std::int64_t>(slots_.size()));
    return slot_index_[s] == k ? &slots_[s] : nullptr;
}

Column* RecentColumns::open(std::int64_t t_us) {
    const std::int64_t k = index_of(t_us);
    const auto n = static_cast<std::int64_t>(slots_.size());
    if (!newest_ || k > *newest_) {
        // After a long pause just the last n columns are started: from newest 10 to k = 100 with n
        // = 4, 97 to 100. The very first call starts k alone.
        const std::int64_t first = newest_ ? std::max(*newest_ + 1, k - n + 1) : k;
        for (std::int64_t j = first; j <= k; ++j) {
            const auto s = static_cast<std::size_t>(j % n);
            slots_[s] = fresh();
            slot_index_[s] = j;
        }
        newest_ = k;
    }
    return slot(k);
}

void RecentColumns::mark_gap(std::int64_t from_us, std::int64_t to_us) {
    open(to_us);
    const std::int64_t last = index_of(to_us);
    // A pause longer than the ring is cut to the columns still kept, so the loop runs n times at
    // most.
    const std::int64_t first = std::max(index_of(from_us), last - static_cast<std::int64_t>(slots_.size()) + 1);
    for (std::int64_t k = first; k <= last; ++k)
        if (Column* c = slot(k)) c->gap = true;
}

}  // namespace diagnosis::plot
