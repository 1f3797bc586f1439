// Pending signals to what they ask of the host.
#include "host/terminal/signal_handling.h"

#include <cstring>
#include <string>

namespace host::terminal {

namespace {

std::string signal_name(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

}  // namespace

void handle_pending_signals(SignalTrap& signals, DiagnosticLog* log, SignalResponder& responder) {
    if (!signals.any_pending()) return;
    if (const int sig = signals.pending_termination()) {
        note(log, "signal: " + signal_name(sig));
        responder.end_by(sig);
    }
    bool repaint_all = false;
    if (signals.take_stop()) {
        note(log, "signal: SIGTSTP: the terminal given back while stopped");
        responder.give_terminal_back();
        SignalTrap::stop_now();
        signals.take_continued();  // the SIGCONT that woke us
        responder.take_terminal_again();
        note(log, "signal: SIGCONT: the terminal taken again");
        repaint_all = true;
    }
    if (signals.take_continued()) {
        // Continued after a stop we did not see coming (SIGSTOP): take the terminal again.
        note(log, "signal: SIGCONT after a stop from outside: the terminal taken again");
        responder.take_terminal_again();
        repaint_all = true;
    }
    const bool resized = signals.take_resize();
    if (resized) note(log, "signal: SIGWINCH");
    if (resized || repaint_all) responder.repaint_whole_screen();
}

}  // namespace host::terminal
