// What feeds the live diagnosis: the frames a mouse source hands to its observers, and, for a
// source that hands on none, frames made from the reports the driver receives (motion and
// three buttons, stamped with the time they were read).
#pragma once

#include <linux/input.h>

#include <array>
#include <cstdint>
#include <span>

#include "diagnosis_view/live_diagnosis.h"
#include "host/mouse_events.h"
#include "machine/host.h"

namespace app {

class DiagnosisFeed final : public host::MouseEventObserver {
public:
    explicit DiagnosisFeed(diagnosis_view::LiveDiagnosis& live) : live_(live) {}
    void mouse_frame(std::span<const input_event> events) override { live_.add_frame(events); }

private:
    diagnosis_view::LiveDiagnosis& live_;
};

// A driver report as the frame an event device would have sent: REL_X, REL_Y, the buttons that
// changed, SYN_REPORT, at the clock's time.
class DriverReportFrames {
public:
    DriverReportFrames(host::MouseEventObserver& observer, machine::Clock& clock) : observer_(observer), clock_(clock) {}

    void report(int dx_mickeys, int dy_mickeys, std::uint8_t buttons) {
        const std::uint64_t t_us = clock_.now_us();
        std::array<input_event, 6> frame{};
        std::size_t n = 0;
        const auto add = [&](std::uint16_t type, std::uint16_t code, std::int32_t value) {
            input_event& ev = frame[n++];
            ev.input_event_sec = static_cast<decltype(ev.input_event_sec)>(t_us / 1'000'000);
            ev.input_event_usec = static_cast<decltype(ev.input_event_usec)>(t_us % 1'000'000);
            ev.type = type;
            ev.code = code;
            ev.value = value;
        };
        if (dx_mickeys != 0) add(EV_REL, REL_X, dx_mickeys);
        if (dy_mickeys != 0) add(EV_REL, REL_Y, dy_mickeys);
        static constexpr std::uint16_t kCodes[3] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
        for (int b = 0; b < 3; ++b) {
            const int bit = 1 << b;
            if ((buttons ^ buttons_) & bit) add(EV_KEY, kCodes[b], (buttons & bit) ? 1 : 0);
        }
        buttons_ = buttons & 7;
        add(EV_SYN, SYN_REPORT, 0);
        observer_.mouse_frame(std::span(frame.data(), n));
    }

private:
    host::MouseEventObserver& observer_;
    machine::Clock& clock_;
    std::uint8_t buttons_ = 0;
};

}  // namespace app
