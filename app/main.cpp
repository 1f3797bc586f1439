// mousetest: picks the host, boots the machine and runs the program.
#include <cstdio>
#include <cstdlib>

#include "app/run.h"
#include "host/evdev/source_select.h"
#include "host/terminal/terminal_host.h"
#include "machine/machine.h"

int main() {
    // MOUSETEST_MOUSE names an input device or a recording; unset, the terminal's own mouse.
    const auto mouse_source =
        host::evdev::select_mouse_source(std::getenv(host::evdev::kSettingName));
    int status = 1;
    {
        host::terminal::TerminalHost terminal(mouse_source.get());
        machine::Machine m(terminal.host());
        status = app::run_mousetest(m);
        terminal.restore();
    }
    // Why the mouse could not be used, or that it went away: now that the terminal is back.
    if (mouse_source && !mouse_source->message().empty())
        std::fprintf(stderr, "%s\n", mouse_source->message().c_str());
    return status;
}
