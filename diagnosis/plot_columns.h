// The diagnosis over time, kept as columns of a time step: each column the smallest and
// largest of what its reports showed (so one stall or one spike is never averaged away), the
// buttons' and wheels' marks, and sums that merge exactly. Memory is a fixed number of
// columns, whatever the length of the recording.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "diagnosis/diagnosis_observer.h"
#include "diagnosis/mouse_diagnosis.h"

namespace diagnosis::plot {

// The polling rate and the speed are taken over windows of this length: the window's busy
// intervals over their sum, and the counts moved in it over its length.
inline constexpr std::int64_t kRateWindowUs = 100'000;

// What a button did in a column: bits.
enum ButtonMark : std::uint8_t {
    kHeld = 1,       // down at some time in the column
    kPressed = 2,
    kReleased = 4,
    kChatter = 8,    // a press that came too soon after its release
    kSuspect = 16,   // a press after a short release inside what is otherwise one hold
};

struct Column {
    std::uint32_t reports = 0;  // motion reports
    std::uint32_t intervals = 0;
    std::int64_t interval_min_us = 0, interval_max_us = 0;  // with intervals > 0
    std::int64_t dx_min = 0, dx_max = 0, dy_min = 0, dy_max = 0;
    std::int64_t count_max = 0;  // the largest count of one report, either axis and sign
    double distance = 0;         // counts moved, summed over the reports
    std::uint32_t rate_windows = 0;  // windows of kRateWindowUs with busy intervals that began in the column
    double rate_min_hz = 0, rate_max_hz = 0;
    std::uint32_t speed_windows = 0;  // the same with motion
    double speed_min = 0, speed_max = 0;  // counts a second
    bool gap = false;  // some of the column lies in a pause between two bursts
    std::uint32_t dropped = 0;
    std::array<std::uint8_t, kButtons> buttons{};
    std::int64_t wheel_up = 0, wheel_down = 0, hwheel_right = 0, hwheel_left = 0;
    bool wheel_reversal = false, hwheel_reversal = false;

    void merge(const Column& o);
};

// The observer of the diagnosis that fills columns; what a column covers is the subclass's.
class ColumnRecorder : public DiagnosisObserver {
public:
    void report(const TakenReport& r) override;
    void button(std::size_t button, bool down, PressKind kind, std::int64_t t_us) override;
    void suspect(std::size_t button, std::int64_t press_us) override;
    void reversal(bool vertical, std::int64_t t_us) override;
    void dropped(std::int64_t t_us) override;
    // The rate window in progress goes into its column: at the end of a recording.
    void finish();

protected:
    // The column holding t_us, every column from the last one opened up to it started with
    // fresh(); null when t_us is older than what is kept.
    virtual Column* open(std::int64_t t_us) = 0;
    // Marks the columns of a pause, from_us to to_us.
    virtual void mark_gap(std::int64_t from_us, std::int64_t to_us) = 0;
    // A new column: the buttons down now are held in it.
    Column fresh() const;
    void clear_state();

private:
    void end_window();
    std::array<bool, kButtons> down_{};
    std::optional<std::int64_t> window_;  // the rate window in progress, by its index
    std::uint32_t window_intervals_ = 0;
    std::int64_t window_sum_us_ = 0;
    double window_distance_ = 0;
};

// A whole recording in at most `capacity` columns: the step starts at first_step_us and doubles
// (neighbours merged) whenever the recording outgrows them, so from capacity / 2 to capacity
// columns cover it however long it is.
class Timeline final : public ColumnRecorder {
public:
    explicit Timeline(std::size_t capacity = 4096, std::int64_t first_step_us = 1);

    std::int64_t step_us() const { return step_us_; }
    // Column k covers [k * step, (k + 1) * step).
    const std::vector<Column>& columns() const { return columns_; }
    // The latest time any column was opened for.
    std::int64_t end_us() const { return end_us_; }

private:
    Column* open(std::int64_t t_us) override;
    void mark_gap(std::int64_t from_us, std::int64_t to_us) override;
    void double_step();

    std::size_t capacity_;
    std::int64_t step_us_;
    std::int64_t end_us_ = 0;
    std::vector<Column> columns_;
};

// The latest `count` columns of span_us / count each (column k covers [k, k + 1) x span / count
// of the diagnosis's time), in a ring: the live time view.
class RecentColumns final : public ColumnRecorder {
public:
    RecentColumns(std::size_t count, std::int64_t span_us);

    std::size_t count() const { return slots_.size(); }
    std::int64_t span_us() const { return span_us_; }
    // The index of the column of t_us.
    std::int64_t index_of(std::int64_t t_us) const;
    // The newest column opened, by index; none before the first report.
    std::optional<std::int64_t> newest() const { return newest_; }
    // Column k, or null when it is not among the latest count.
    const Column* at(std::int64_t k) const;
    // Forgets everything, as the diagnosis's reset does.
    void reset();

private:
    Column* open(std::int64_t t_us) override;
    void mark_gap(std::int64_t from_us, std::int64_t to_us) override;
    Column* slot(std::int64_t k);

    std::int64_t span_us_;
    std::vector<Column> slots_;
    std::vector<std::int64_t> slot_index_;  // which column each slot holds; -1 none
    std::optional<std::int64_t> newest_;
};

}  // namespace diagnosis::plot
