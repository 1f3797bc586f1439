/*
 * Brackets mousetest::main() between attach and detach, and turns the ProgramExit it throws into
 * the returned status.
 */
#include "app/run.h"

#include "control/main.h"
#include "control/shared_state.h"
#include "machine/machine.h"
#include "platform/dos.h"

namespace app {

int run_mousetest(machine::Machine& m) {
    mousetest::attach(m);
    mousetest::ClearSharedState();
    m.set_hangup_handler([] { mousetest::QuitSequence(); });
    // Kept if main() returns without throwing ProgramExit.
    int status = 1;
    try {
        mousetest::main();
    } catch (const mousetest::ProgramExit& e) {
        status = e.status;
    }
    m.set_hangup_handler(nullptr);
    m.flush_display();
    mousetest::detach();
    return status;
}

}  // namespace app
