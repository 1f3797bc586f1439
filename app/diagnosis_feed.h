// --diagnose: what hands the live diagnosis every report the mouse source gives its observers.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "diagnosis_view/connection_status.h"
#include "diagnosis_view/live_diagnosis.h"
#include "host/evdev/device_follower.h"
#include "host/mouse_events.h"

namespace app {

class DiagnosisFeed final : public host::MouseEventObserver {
public:
    explicit DiagnosisFeed(diagnosis_view::LiveDiagnosis& live) : live_(live) {}
    void device_report(std::span<const input_event> events) override { live_.add_report(events); }

private:
    diagnosis_view::LiveDiagnosis& live_;
};

// Hands the live view a followed device's comings and goings.
class ConnectionFeed final : public host::evdev::ConnectionObserver {
public:
    ConnectionFeed(diagnosis_view::ConnectionStatus& status, diagnosis_view::LiveDiagnosis& live)
        : status_(status), live_(live) {}
    void disconnected(std::int64_t at_us) override {
        status_.disconnected(at_us);
        live_.touch();
    }
    void reconnected(std::int64_t at_us, const std::string&) override {
        status_.reconnected(at_us);
        live_.touch();
    }

private:
    diagnosis_view::ConnectionStatus& status_;
    diagnosis_view::LiveDiagnosis& live_;
};

}  // namespace app
