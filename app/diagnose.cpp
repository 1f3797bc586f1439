#include "app/diagnose.h"

#include "diagnosis_view/diagnosis_view.h"
#include "host/evdev/mouse_source.h"
#include "host/terminal/terminal_host.h"
#include "machine/machine.h"

namespace app {

int run_diagnose(machine::Machine& m, host::terminal::TerminalHost& terminal, host::evdev::MouseSource* mouse_source,
                 diagnosis_view::LiveDiagnosis& live, DiagnosisFeed& feed, const std::string& source_name) {
    if (mouse_source != nullptr)
        mouse_source->add_observer(feed);
    else
        terminal.terminal_mouse().add_observer(feed);
    // A device stamps its frames itself; the terminal and a replay are stamped when read, so
    // each report is read as it arrives rather than a frame slot's worth at a time (as for a
    // recording).
    if (dynamic_cast<host::evdev::DeviceSource*>(mouse_source) == nullptr && !m.mouse().has_report_observer())
        m.mouse().set_report_observer([](int, int, std::uint8_t) {});
    return diagnosis_view::run_diagnosis_view(m, terminal.host().clock, live, source_name);
}

}  // namespace app
