#include "app/run.h"

#include "control/main.h"
#include "control/shared_state.h"
#include "host/terminal/end_request.h"
#include "machine/machine.h"
#include "platform/dos.h"
#include "platform/mouse_driver.h"

namespace app {

int run_mousetest(machine::Machine& m) {
    mousetest::attach(m);
    mousetest::ClearSharedState();
    m.set_hangup_handler([] { mousetest::QuitSequence(); });
    const auto leave = [&m] {
        m.set_hangup_handler(nullptr);
        m.flush_display();
        mousetest::detach();
    };
    int status = 1;
    try {
        mousetest::main();
    } catch (const mousetest::ProgramExit& e) {
        status = e.status;
    } catch (const host::terminal::EndRequest&) {
        // Ctrl+C or a signal: the driver is reset as the program's own quit resets it (the
        // end of input, seen in that call, no longer quits), and the request goes on to the
        // entry point.
        m.set_hangup_handler(nullptr);
        mousetest::Reset();
        leave();
        throw;
    }
    leave();
    return status;
}

}  // namespace app
