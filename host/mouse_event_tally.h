// Counts what the mouse source delivered that the driver does not show (wheel steps, the
// buttons past the third) and the reports the kernel dropped, for the lines said at exit.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/mouse_events.h"

namespace host {

class MouseEventTally final : public MouseEventObserver {
public:
    void device_report(std::span<const input_event> events) override;

    // Detents of the wheels, by direction.
    std::uint64_t wheel_up() const { return wheel_up_; }
    std::uint64_t wheel_down() const { return wheel_down_; }
    std::uint64_t wheel_left() const { return wheel_left_; }
    std::uint64_t wheel_right() const { return wheel_right_; }
    // Presses of BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK, BTN_TASK, in that order.
    const std::array<std::uint64_t, 5>& extra_presses() const { return presses_; }
    // Lost-events markers (SYN_DROPPED).
    std::uint64_t dropped() const { return dropped_; }

    // The lines for standard error, each with its "mousetest: " prefix: how often the kernel
    // dropped reports, and what else was seen; none when there is nothing to say.
    std::vector<std::string> exit_lines() const;

private:
    std::uint64_t wheel_up_ = 0, wheel_down_ = 0, wheel_left_ = 0, wheel_right_ = 0;
    std::array<std::uint64_t, 5> presses_{};
    std::uint64_t dropped_ = 0;
};

}  // namespace host
