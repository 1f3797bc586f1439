// What every mouse source uses to hand its reports on: the observers it was given, the record
// of one event with its time, and the clock those times come from.
#pragma once

#include <linux/input.h>
#include <time.h>

#include <cstdint>
#include <span>
#include <vector>

#include "host/mouse_events.h"

namespace host {

// The observers of one source, each given every report in turn.
class MouseObservers {
public:
    // The observer must outlive the source.
    void add(MouseEventObserver& observer) { observers_.push_back(&observer); }
    bool empty() const { return observers_.empty(); }
    void device_report(std::span<const input_event> events) const {
        if (events.empty()) return;
        for (MouseEventObserver* o : observers_) o->device_report(events);
    }

private:
    std::vector<MouseEventObserver*> observers_;
};

// One record stamped at time_us (microseconds; negative times are clamped to 0).
inline input_event make_input_event(std::int64_t time_us, std::uint16_t type, std::uint16_t code,
                                    std::int32_t value) {
    input_event ev{};
    const std::int64_t t = time_us < 0 ? 0 : time_us;
    ev.input_event_sec = static_cast<decltype(ev.input_event_sec)>(t / 1'000'000);
    ev.input_event_usec = static_cast<decltype(ev.input_event_usec)>(t % 1'000'000);
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return ev;
}

// CLOCK_MONOTONIC now, in microseconds: the clock of every report's time stamps.
inline std::int64_t monotonic_now_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

}  // namespace host
