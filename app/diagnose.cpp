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
    // A device and a replay stamp their frames themselves; the terminal's are stamped when read.
    const auto pictures = mouse_source != nullptr ? diagnosis_view::Pictures::kEverySlot
                                                  : diagnosis_view::Pictures::kSpaced;
    return diagnosis_view::run_diagnosis_view(m, terminal.host().clock, live, source_name, pictures);
}

}  // namespace app
