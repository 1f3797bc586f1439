// Runs the program on a machine: the one place that knows both the program and the machine.
#pragma once

namespace machine {
class Machine;
}

namespace app {

// Attaches the machine, starts the program from a clean state and returns its exit status.
// The end of the input leaves the program as the Q key does. An end requested by the host
// (host::terminal::EndRequest: Ctrl+C, a signal) resets the driver and goes on to the caller.
int run_mousetest(machine::Machine& m);

}  // namespace app
