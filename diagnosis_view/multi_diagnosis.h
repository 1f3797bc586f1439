// Several devices diagnosed at once, one row each: the reports of the last second (what moves
// when that device is moved), the polling rate and typical interval, losses and missed polls,
// the buttons held now, wheel steps, and whether the device is there. Fed report by report by the
// entry point, like LiveDiagnosis; times are the reports' own stamps (monotonic microseconds).
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis_view/connection_status.h"

namespace diagnosis_view {

// The window of "reports in the last second".
inline constexpr std::int64_t kRecentWindowUs = 1'000'000;

class DeviceRow {
public:
    DeviceRow(std::string label, std::int64_t chatter_threshold_us, std::int64_t start_us)
        : label_(std::move(label)), diagnosis_(chatter_threshold_us), connection_(start_us) {}

    void add_report(std::span<const input_event> events);
    void reset();
    ConnectionStatus& connection() { return connection_; }
    const ConnectionStatus& connection() const { return connection_; }

    const std::string& label() const { return label_; }
    const diagnosis::MouseDiagnosis& diagnosis() const { return diagnosis_; }
    // Reports stamped after now_us - 1 s; older ones are forgotten.
    std::uint64_t reports_in_last_second(std::int64_t now_us);
    // When that count next falls: a second after its oldest report; none while it is 0.
    std::optional<std::int64_t> next_fall_us() const;
    // The buttons held now, BTN_LEFT + n as bit n (left, right, middle, side, extra, forward,
    // back, task).
    std::uint16_t held() const { return held_; }
    std::uint64_t wheel_steps() const { return wheel_steps_; }

private:
    std::string label_;
    diagnosis::MouseDiagnosis diagnosis_;
    ConnectionStatus connection_;
    std::deque<std::int64_t> recent_us_;  // stamps of the reports of the last second, in order
    std::uint16_t held_ = 0;
    std::uint64_t wheel_steps_ = 0;
};

class MultiDiagnosis {
public:
    MultiDiagnosis(const std::vector<std::string>& labels, std::int64_t chatter_threshold_us, std::int64_t start_us);

    void add_report(std::size_t device, std::span<const input_event> events) {
        rows_[device].add_report(events);
        changed_ = true;
    }
    void disconnected(std::size_t device, std::int64_t at_us) {
        rows_[device].connection().disconnected(at_us);
        changed_ = true;
    }
    void reconnected(std::size_t device, std::int64_t at_us) {
        rows_[device].connection().reconnected(at_us);
        changed_ = true;
    }
    // r: every row's figures start again (whether each device is there stays).
    void reset();
    // True once after anything changed: the view draws again.
    bool take_changed() {
        const bool c = changed_;
        changed_ = false;
        return c;
    }
    std::vector<DeviceRow>& rows() { return rows_; }
    // The earliest time a row's count of the last second falls, or none.
    std::optional<std::int64_t> next_fall_us() const;

private:
    std::vector<DeviceRow> rows_;
    bool changed_ = true;
};

}  // namespace diagnosis_view
