// The diagnosis of a mouse source: report intervals, rate switches, dropped reports,
// saturated counts, button chatter and wheel faults, computed from its reports (event
// records up to a SYN_REPORT) with their own time stamps. Pure: no clock, no file, no terminal.
#pragma once

#include <linux/input.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "diagnosis/diagnosis_observer.h"

namespace diagnosis {

// A gap longer than this ends a motion burst and is not an interval.
inline constexpr std::int64_t kBurstGapUs = 50'000;
// A rate switch is a run of this many busy intervals at another standard rate.
inline constexpr int kSwitchRunIntervals = 8;
// A report carrying at least this many counts on an axis ends a busy interval: its sensor had
// more than a count a poll, so the mouse sent at the poll before too, and the interval is one
// poll. A mouse moved gently skips polls with nothing to send; a busy interval never does.
inline constexpr std::int64_t kBusyCounts = 2;
// Within this share (1/10) of a figure an interval is steady, or at a standard rate.
inline constexpr std::int64_t kToleranceTenths = 10;
inline constexpr std::int64_t kDefaultChatterUs = 25'000;
// Release-to-press gaps below this, but not chatter, are suspect when the holds either side
// of the gap are each at least kSuspectHoldGaps times as long: a release inside what is
// otherwise one hold. A person clicking fast leaves gaps as long as the holds.
inline constexpr std::int64_t kSuspectGapUs = 80'000;
inline constexpr std::int64_t kSuspectHoldGaps = 4;
// A step the other way inside a scroll run: both gaps no longer than this.
inline constexpr std::int64_t kReversalWindowUs = 200'000;
inline constexpr std::int32_t kHiResPerDetent = 120;
// Lists (chatter, rate switches, reversals) keep this many entries; counts go on.
inline constexpr std::size_t kMaxListed = 1000;
// The recent polling rate is of the busy intervals of this last stretch of the source's time,
// the last this many of them at most (a second at 8,000 a second).
inline constexpr std::int64_t kRecentUs = 1'000'000;
inline constexpr std::size_t kRecentIntervals = 8192;

// The figures the diagnosis judges by, as one value (the defaults above); the burst gap and the
// tolerance stay constants: the one sizes the counts per microsecond, the other defines a
// standard rate.
struct Thresholds {
    std::int64_t chatter_us = kDefaultChatterUs;
    std::int64_t suspect_gap_us = kSuspectGapUs;
    std::int64_t suspect_hold_gaps = kSuspectHoldGaps;
    std::int64_t reversal_window_us = kReversalWindowUs;
    std::int64_t busy_counts = kBusyCounts;
    int switch_run_intervals = kSwitchRunIntervals;
    std::int64_t recent_us = kRecentUs;
};

inline constexpr std::array<int, 7> kStandardRatesHz = {125, 250, 500, 1000, 2000, 4000, 8000};

// Histogram bins: centred on 125 us x sqrt(2)^k for k = 0..16 (0.125 ms to 32 ms), each from
// its lower edge up to the next: the geometric midpoints 125 us x 2^((2k - 1) / 4), rounded up
// to a whole microsecond, so an interval is in bin k exactly when it reaches that midpoint.
inline constexpr std::size_t kHistogramBins = 17;
inline constexpr std::array<std::int64_t, kHistogramBins + 1> kHistogramEdgesUs = {
    106, 149, 211, 298, 421, 595, 841, 1190, 1682, 2379, 3364, 4757, 6728, 9514, 13455, 19028, 26909, 38055};
inline constexpr std::array<std::int64_t, kHistogramBins> kHistogramCentresUs = {
    125, 177, 250, 354, 500, 707, 1000, 1414, 2000, 2828, 4000, 5657, 8000, 11314, 16000, 22627, 32000};

// Buttons of the diagnosis, in the order of BTN_LEFT..BTN_BACK.
inline constexpr std::size_t kButtons = 7;
inline constexpr std::array<const char*, kButtons> kButtonNames = {"left",  "right",   "middle", "side",
                                                                   "extra", "forward", "back"};

// The standard rate an interval (or a median) is at: within 10 % of 1/rate; 0 when none.
int standard_rate_of(std::int64_t interval_us);

struct IntervalFigures {
    std::uint64_t count = 0;
    // Motion reports stamped the same microsecond as the one before (read together): not
    // intervals, since their time is the read's.
    std::uint64_t same_time = 0;
    std::uint64_t bursts = 0;  // bursts with at least one interval
    std::int64_t median_us = 0, min_us = 0, p1_us = 0, p99_us = 0, max_us = 0;
    double mean_us = 0, sd_us = 0;
    double rate_hz = 0;         // 1 / median: the typical interval, which hand speed sets
    int standard_rate_hz = 0;   // the standard rate the median is at; 0 off the grid
    // The polling rate: the median of the busy intervals, the rate the mouse keeps while it has
    // motion to send; 0 when no interval was busy.
    std::uint64_t busy_count = 0;
    std::int64_t polling_interval_us = 0;
    double polling_rate_hz = 0;
    int polling_standard_rate_hz = 0;
    // Intervals within 10 % of a whole number of polling intervals; 0 without a polling rate.
    double steady_share = 0;
    // Polls whose motion came late: in a gap of k polls after a busy report one poll after its
    // own, the report after the gap carries the motion of k - 1/2 polls at that report's count.
    std::uint64_t missed_polls = 0;
    std::array<std::uint64_t, kHistogramBins> histogram{};
    std::uint64_t below_histogram = 0, above_histogram = 0;
};

struct RateSwitch {
    int from_hz = 0, to_hz = 0;
    std::int64_t at_us = 0;  // the report ending the new run's first interval
};

struct ButtonFigures {
    std::uint64_t presses = 0;
    std::optional<std::int64_t> shortest_hold_us, shortest_gap_us;
    std::uint64_t chatter = 0, suspect = 0;
    // Holds and release-to-press gaps stamped alike (read together): their length unknown, so
    // neither a hold nor a gap, nor chatter.
    std::uint64_t arrived_together = 0;

    bool operator==(const ButtonFigures&) const = default;
};

struct Chatter {
    std::size_t button = 0;  // index into kButtonNames
    std::int64_t at_us = 0;  // the press that came too soon
    std::int64_t gap_us = 0;
};

struct WheelFigures {
    std::uint64_t detents_positive = 0, detents_negative = 0;  // up / right, down / left
    std::uint64_t hi_res_units = 0;                            // sum of the values' sizes
    std::uint64_t reversals = 0;
    // Detent reports the high-resolution motion since the detent before does not account for.
    std::uint64_t double_scroll_frames = 0;
    std::vector<std::int64_t> reversal_at_us;
    // hi_res_units per detent; none without both.
    std::optional<double> units_per_detent() const;
};

// How the reports were stamped: by the device (or a recording of it), or when they were read
// (the terminal's reports), which tells the reads' pace, not the mouse's.
enum class Stamps { kBySource, kWhenRead };

struct Figures {
    Stamps stamps = Stamps::kBySource;  // kWhenRead: no polling rate, rate switch or missed poll
    // Those taken, not ones a loss cut short; frames: the reports, by the output's name for them.
    std::uint64_t events = 0, frames = 0, motion_reports = 0;
    std::int64_t duration_us = 0;  // first event to last, the steps back counting no time
    // Times earlier than the event before: a recording stamped on the wall clock, which can
    // be set back. Each step ends the burst; time goes on from the event before.
    std::uint64_t time_steps_back = 0;
    std::int64_t chatter_threshold_us = kDefaultChatterUs;
    Thresholds thresholds;  // those the figures were judged by
    IntervalFigures intervals;
    std::uint64_t rate_switch_count = 0;
    std::vector<RateSwitch> rate_switches;
    std::uint64_t syn_dropped = 0;
    std::int64_t max_x = 0, max_y = 0;  // largest count in one report, either sign
    std::uint64_t saturated_x = 0, saturated_y = 0;
    std::array<ButtonFigures, kButtons> buttons{};
    std::uint64_t chatter_count = 0;
    std::vector<Chatter> chatter;
    WheelFigures vertical, horizontal;
    // Now: the buttons held after the last report, and the polling rate of the last second up
    // to it (the median of its busy intervals; 0 without one).
    std::array<bool, kButtons> held{};
    double recent_polling_rate_hz = 0;
    std::uint64_t recent_busy_count = 0;
};

// A busy interval and the time of the report that ended it, for a view of recent ones.
struct BusyInterval {
    std::int64_t at_us = 0, interval_us = 0;
};

// One event as the diagnosis takes it: its source's time stamp in microseconds, and the
// event's type, code and value as linux/input.h names them, whatever the machine's word size.
struct Event {
    std::int64_t t_us;
    std::uint16_t type, code;
    std::int32_t value;
};
// A kernel record as an Event, its seconds and microseconds bounded so that no time overflows.
Event event_of(const input_event& ev);

class MouseDiagnosis {
public:
    explicit MouseDiagnosis(Thresholds thresholds = {}, Stamps stamps = Stamps::kBySource);
    // The default thresholds but chatter's.
    explicit MouseDiagnosis(std::int64_t chatter_threshold_us, Stamps stamps = Stamps::kBySource)
        : MouseDiagnosis(Thresholds{.chatter_us = chatter_threshold_us}, stamps) {}

    // One report as a source hands it on: its events ending with SYN_REPORT, or a lone
    // SYN_DROPPED (the source has left out what the loss cut short).
    void add_report(std::span<const Event> events) {
        for (const Event& ev : events) add_event(ev);
        dropping_ = false;
    }
    // One record of a stream, as an event device gives them: SYN_REPORT ends a report;
    // SYN_DROPPED counts a loss, ends the motion burst and drops the report in progress and
    // every event up to the next SYN_REPORT (the kernel's rule for what follows a loss).
    void add_event(const Event& ev);
    // The same for the kernel's records, as this machine's sources and recordings hold them.
    void add_report(std::span<const input_event> events) {
        for (const input_event& ev : events) add_event(event_of(ev));
        dropping_ = false;
    }
    void add_event(const input_event& ev) { add_event(event_of(ev)); }
    // Forgets everything seen; the next event is the new time origin. The observer stays.
    void reset();
    // Told every report taken, press, reversal and loss from now on; none when null.
    void set_observer(DiagnosisObserver* observer) { observer_ = observer; }

    Figures figures() const;
    std::uint64_t reports() const { return reports_; }
    // The busy intervals that ended at since_us or later (the last kRecentIntervals at most),
    // oldest first: the intervals the polling rate is made of, for a time view.
    std::vector<BusyInterval> busy_intervals_since(std::int64_t since_us) const;

private:
    // Counts of intervals per microsecond, up to the burst gap, with counts per block of them so
    // that a percentile or a range is found in a few hundred steps.
    class IntervalCounts {
    public:
        void add(std::int64_t us);
        void clear();
        std::uint64_t count() const { return total_; }
        // The smallest interval with at least rank intervals at or below it (rank 1..count).
        std::int64_t at_rank(std::uint64_t rank) const;
        // Intervals from lo_us to hi_us, both included.
        std::uint64_t count_between(std::int64_t lo_us, std::int64_t hi_us) const;
        // Intervals within a tenth of period_us of a whole number (1 or more) of periods.
        std::uint64_t on_grid(std::int64_t period_us) const;

    private:
        static constexpr std::size_t kBlock = 256;
        static constexpr std::size_t kValues = kBurstGapUs + 1;
        static constexpr std::size_t kBlocks = (kValues + kBlock - 1) / kBlock;
        std::uint64_t below(std::int64_t us) const;  // intervals shorter than us
        std::vector<std::uint64_t> counts_ = std::vector<std::uint64_t>(kValues);
        std::array<std::uint64_t, kBlocks> block_counts_{};
        std::uint64_t total_ = 0;
    };

    // Sums of a report's values, wide enough that no stream of 32-bit values overflows them.
    struct Wheel {
        std::int64_t detents = 0, hi_res = 0;
        bool has_hi_res = false;
    };
    struct WheelState {
        std::int64_t last_us = 0, before_us = 0;
        int last_dir = 0, before_dir = 0;
        // High-resolution motion since the last detent report, that report's direction, and
        // whether the wheel had sent high-resolution values by then.
        std::int64_t hi_res_since_detent = 0;
        int detent_dir = 0;
        bool has_hi_res = false, had_hi_res_at_detent = false;
    };
    struct ButtonState {
        bool down = false;
        std::int64_t press_us = 0, last_hold_us = 0;
        std::optional<std::int64_t> release_us;
        // A short gap before the hold in progress, waiting for the hold's length.
        std::optional<std::int64_t> pending_gap_us;
    };
    void end_report(std::int64_t t_us);
    void drop_report();
    // Whether the interval was busy: one of those the polling rate is made of.
    bool add_interval(std::int64_t interval_us, std::int64_t t_us, std::int64_t counts);
    void key(std::size_t button, std::int32_t value, std::int64_t t_us);
    // The hold in progress, after a short gap, has lasted suspect_hold_gaps gaps: the gap was suspect.
    void suspect(std::size_t button);
    void wheel(const Wheel& w, WheelState& s, WheelFigures& f, std::int64_t t_us);

    Thresholds thresholds_;
    Stamps stamps_;
    DiagnosisObserver* observer_ = nullptr;
    std::int64_t origin_us_ = 0, last_us_ = 0;
    std::uint64_t same_time_ = 0, steps_back_ = 0;
    std::uint64_t events_ = 0, reports_ = 0, motion_reports_ = 0, syn_dropped_ = 0;

    // The report in progress; an absolute pointer's position before it.
    std::int64_t rel_x_ = 0, rel_y_ = 0;
    std::optional<std::int32_t> abs_x_, abs_y_, last_abs_x_, last_abs_y_;
    Wheel vwheel_, hwheel_;

    // Intervals.
    std::optional<std::int64_t> last_motion_us_;  // the burst's last report; none between bursts
    std::uint64_t bursts_ = 0;
    IntervalCounts counts_, busy_counts_;
    std::vector<BusyInterval> recent_ = std::vector<BusyInterval>(kRecentIntervals);  // a ring
    std::uint64_t recent_added_ = 0;
    std::uint64_t sum_us_ = 0, sum_sq_us_ = 0;
    std::int64_t min_us_ = 0, max_us_ = 0;
    std::array<std::uint64_t, kHistogramBins> histogram_{};
    std::uint64_t below_histogram_ = 0, above_histogram_ = 0;

    // Rate switches: the run of busy intervals in progress (its period, where it began) and,
    // with the rate and length below, the rate it established.
    std::int64_t run_period_us_ = 0, run_start_us_ = 0;
    // The polling period established by the last run of 8 (at any rate; 0 before one), and the
    // report before the next interval: its count and its own interval (0: none in the burst).
    std::int64_t period_us_ = 0, last_counts_ = 0, last_interval_us_ = 0;
    std::uint64_t missed_polls_ = 0;
    std::uint64_t switch_count_ = 0;
    std::vector<RateSwitch> switches_;

    std::int64_t max_x_ = 0, max_y_ = 0;
    std::uint64_t saturated_x_ = 0, saturated_y_ = 0;

    std::array<ButtonState, kButtons> button_state_{};
    std::array<ButtonFigures, kButtons> buttons_{};
    std::uint64_t chatter_count_ = 0;
    std::vector<Chatter> chatter_;

    WheelState vstate_, hstate_;
    WheelFigures vertical_, horizontal_;

    // The small ones together (no padding between wide ones): the run's length and the standard
    // rate established before it; and the flags.
    int run_length_ = 0, established_rate_ = 0;
    bool have_origin_ = false;
    bool dropping_ = false;            // after a SYN_DROPPED, until the next SYN_REPORT
    bool has_motion_ = false;          // the report in progress moves
    bool burst_has_interval_ = false;  // the burst in progress has given an interval
};

}  // namespace diagnosis
