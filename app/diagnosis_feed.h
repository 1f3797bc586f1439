// --diagnose: what hands the live diagnosis every frame the mouse source gives its observers.
#pragma once

#include <span>

#include "diagnosis_view/live_diagnosis.h"
#include "host/mouse_events.h"

namespace app {

class DiagnosisFeed final : public host::MouseEventObserver {
public:
    explicit DiagnosisFeed(diagnosis_view::LiveDiagnosis& live) : live_(live) {}
    void mouse_frame(std::span<const input_event> events) override { live_.add_frame(events); }

private:
    diagnosis_view::LiveDiagnosis& live_;
};

}  // namespace app
