/*
 * Picks the earliest deadline that applies, the caller's or the view's, and passes it to the
 * wrapped input.
 */
#include "diagnosis_view/paced_input.h"

#include <algorithm>

namespace diagnosis_view {

void PacedInput::wait(std::optional<std::uint64_t> deadline_us) {
    waited_ = true;
    if (!picture_due_us_) {
        input_.wait(wake_us_ ? std::min(deadline_us.value_or(*wake_us_), *wake_us_) : deadline_us);
        return;
    }
    if (stamps_ == Stamps::kBySource) {
        input_.sleep_until(std::min(deadline_us.value_or(*picture_due_us_), *picture_due_us_));
        return;
    }
    // The later time wins: due 100 and by 300 wait until 300, and without a by until 100.
    const std::uint64_t by = std::max(*picture_due_us_, picture_by_us_.value_or(*picture_due_us_));
    input_.wait(std::min(deadline_us.value_or(by), by));
}

}  // namespace diagnosis_view
