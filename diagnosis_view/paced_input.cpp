#include "diagnosis_view/paced_input.h"

#include <algorithm>

namespace diagnosis_view {

void PacedInput::wait(std::optional<std::uint64_t> deadline_us) {
    waited_ = true;
    if (!picture_due_us_) {
        input_.wait(wake_us_ ? std::min(deadline_us.value_or(*wake_us_), *wake_us_) : deadline_us);
        return;
    }
    const std::uint64_t until = std::min(deadline_us.value_or(*picture_due_us_), *picture_due_us_);
    if (stamps_ == Stamps::kBySource) input_.sleep_until(until);
    else input_.wait(until);
}

}  // namespace diagnosis_view
