/*
 * Keeps one row of figures per device: a report goes to its row's diagnosis and also updates the
 * row's held buttons, wheel steps and queue of report stamps. The queue is trimmed by age only
 * when the count of the last second is asked for, so that call must come before next_fall_us for
 * its answer to be current.
 */
#include "diagnosis_view/multi_diagnosis.h"

#include <cstdlib>

namespace diagnosis_view {

namespace {

std::int64_t stamp_us(const input_event& ev) {
    return static_cast<std::int64_t>(ev.input_event_sec) * 1'000'000 + ev.input_event_usec;
}

}  // namespace

void DeviceRow::add_report(std::span<const input_event> events) {
    diagnosis_.add_report(events);
    if (events.empty()) return;
    bool report = false;
    for (const input_event& ev : events) {
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) report = true;
        if (ev.type == EV_KEY && ev.code >= BTN_LEFT && ev.code <= BTN_TASK) {
            // BTN_RIGHT is BTN_LEFT + 1, so its press sets bit 1 and its release clears it.
            const auto bit = static_cast<std::uint16_t>(1U << (ev.code - BTN_LEFT));
            held_ = ev.value != 0 ? static_cast<std::uint16_t>(held_ | bit) : static_cast<std::uint16_t>(held_ & ~bit);
        }
        if (ev.type == EV_REL && (ev.code == REL_WHEEL || ev.code == REL_HWHEEL))
            wheel_steps_ += static_cast<std::uint64_t>(std::llabs(static_cast<long long>(ev.value)));
    }
    // A lone SYN_DROPPED is a loss, not a report.
    if (report) recent_us_.push_back(stamp_us(events.back()));
}

// held_ stays: a button that is down across the reset sends no new press to set it again.
void DeviceRow::reset() {
    diagnosis_.reset();
    recent_us_.clear();
    wheel_steps_ = 0;
}

// Stamps are in order, so the front is the oldest. At now_us 5'000'000 a stamp of 4'000'000 goes
// and 4'000'001 stays.
std::uint64_t DeviceRow::reports_in_last_second(std::int64_t now_us) {
    while (!recent_us_.empty() && recent_us_.front() <= now_us - kRecentWindowUs) recent_us_.pop_front();
    return recent_us_.size();
}

std::optional<std::int64_t> DeviceRow::next_fall_us() const {
    if (recent_us_.empty()) return std::nullopt;
    return recent_us_.front() + kRecentWindowUs;
}

MultiDiagnosis::MultiDiagnosis(const std::vector<std::string>& labels, std::int64_t chatter_threshold_us,
                               std::int64_t start_us) {
    rows_.reserve(labels.size());
    for (const auto& label : labels) rows_.emplace_back(label, chatter_threshold_us, start_us);
}

void MultiDiagnosis::reset() {
    for (DeviceRow& row : rows_) row.reset();
    changed_ = true;
}

std::optional<std::int64_t> MultiDiagnosis::next_fall_us() const {
    std::optional<std::int64_t> soonest;
    for (const DeviceRow& row : rows_)
        if (const auto t = row.next_fall_us(); t && (!soonest || *t < *soonest)) soonest = t;
    return soonest;
}

}  // namespace diagnosis_view
