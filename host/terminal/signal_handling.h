// Signals handled outside their handlers, at the next read or wait: what each pending one asks
// of the host, in a fixed order (an end, then a stop and the continue after it, then a resize).
#pragma once

#include "host/terminal/diagnostic_log.h"
#include "host/terminal/signal_trap.h"

namespace host::terminal {

// What the signals ask of the host.
class SignalResponder {
public:
    virtual ~SignalResponder() = default;
    // A terminating signal: the program ends (the request unwinds to the entry point, which
    // gives the terminal back and ends the process as sig ends it).
    [[noreturn]] virtual void end_by(int sig) = 0;
    // Around a stop: the terminal given back while stopped, and taken again after.
    virtual void give_terminal_back() = 0;
    virtual void take_terminal_again() = 0;
    // After a resize or a continue: the size read again and the whole screen drawn.
    virtual void repaint_whole_screen() = 0;
};

// Takes the signals pending in signals and asks responder for what they need (each at most
// once). A stop requested is done here: the process stops until it is continued. log may be null.
void handle_pending_signals(SignalTrap& signals, DiagnosticLog* log, SignalResponder& responder);

}  // namespace host::terminal
