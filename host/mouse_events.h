// Every report of the mouse source, as the records an event device gives: the recorder and the
// diagnosis see all of it, while the driver sees only motion and three buttons.
#pragma once

#include <linux/input.h>

#include <span>

namespace host {

// Receives each report in the order the source delivered it: the report's events ending with
// its SYN_REPORT, or a lone SYN_DROPPED when the kernel lost reports. Each event's time is
// CLOCK_MONOTONIC (the kernel's stamp for a device; the read time for a terminal or a replay).
class MouseEventObserver {
public:
    virtual ~MouseEventObserver() = default;
    virtual void device_report(std::span<const input_event> events) = 0;
};

}  // namespace host
