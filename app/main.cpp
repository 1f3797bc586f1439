// mousetest: picks the host, boots the machine and runs the program.
#include "app/run.h"
#include "host/terminal/terminal_host.h"
#include "machine/machine.h"

int main() {
    host::PollableSource* mouse_source = nullptr;  // the terminal's own mouse reports
    host::terminal::TerminalHost terminal(mouse_source);
    machine::Machine m(terminal.host());
    const int status = app::run_mousetest(m);
    terminal.restore();
    return status;
}
