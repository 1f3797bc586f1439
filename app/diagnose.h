// --diagnose: the live view, fed with every frame the mouse source hands its observers.
#pragma once

#include <span>
#include <string>

#include "diagnosis_view/live_diagnosis.h"
#include "host/mouse_events.h"

namespace machine {
class Machine;
}
namespace host::evdev {
class MouseSource;
}
namespace host::terminal {
class TerminalHost;
}

namespace app {

class DiagnosisFeed final : public host::MouseEventObserver {
public:
    explicit DiagnosisFeed(diagnosis_view::LiveDiagnosis& live) : live_(live) {}
    void mouse_frame(std::span<const input_event> events) override { live_.add_frame(events); }

private:
    diagnosis_view::LiveDiagnosis& live_;
};

// Hands the frames of the source (mouse_source, or the terminal's own mouse when it is null) to
// feed and runs the view until it is left; returns the exit status. feed must outlive the source.
int run_diagnose(machine::Machine& m, host::terminal::TerminalHost& terminal, host::evdev::MouseSource* mouse_source,
                 diagnosis_view::LiveDiagnosis& live, DiagnosisFeed& feed, const std::string& source_name);

}  // namespace app
