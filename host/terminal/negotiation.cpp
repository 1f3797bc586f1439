// The start-up negotiation: queries out, answers in, the wait bounded by its deadline.
#include "host/terminal/negotiation.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace host::terminal {

namespace {

const char* mode_value(int value) {
    switch (value) {
        case 0: return "not recognised";
        case 1: return "set";
        case 2: return "reset";
        case 3: return "permanently set";
        case 4: return "permanently reset";
        default: return "unknown value";
    }
}

}  // namespace

void Negotiation::start(TerminalSession& session, std::uint64_t now_us) {
    deadline_us_ = now_us + kQueryTimeoutUs;
    pending_ = true;
    session.write(MouseModeQuery::request());
    note(log_, "sent: " + DiagnosticLog::escaped(MouseModeQuery::request()));
}

void Negotiation::on_report(const ModeReport& report) {
    if (!pending_) return;
    query_.on_report(report);
    note(log_, "answer: mode " + std::to_string(report.mode) + " " + mode_value(report.value));
}

void Negotiation::on_device_attributes() {
    if (!pending_) return;
    query_.on_device_attributes();
    note(log_, "answer: device attributes (DA1)");
}

// Checks done() before anything else, so answers already in cost no wait. Each turn waits only for
// what is left of the one deadline, so answers trickling in cannot stretch it: sent at 2,000,000
// us, the deadline is 3,000,000, and a turn at 2,400,000 waits at most 600,000.
template <class Done>
void Negotiation::wait(Terminal& terminal, Done done) {
    machine::Clock& clock = terminal.clock();
    while (!done() && terminal.input_open()) {
        terminal.handle_signals();
        const std::uint64_t now = clock.now_us();
        // Must come before the subtraction below, which is unsigned and would wrap to a huge wait
        // once the deadline is past.
        if (now >= deadline_us_) break;
        const WaitSet::Fired fired = terminal.answers().wait_us(deadline_us_ - now);
        if (fired.failed) break;
        if (fired.input) terminal.read_input(clock.now_us());
    }
}

// Leaves pending_ set, so a later complete() still waits for the remaining answers, against the
// same deadline.
void Negotiation::await_synchronized_output(Terminal& terminal) {
    if (!pending_) return;
    wait(terminal, [this] { return query_.synchronized_output_known(); });
}

bool Negotiation::complete(Terminal& terminal) {
    if (!pending_) return false;
    wait(terminal, [this] { return query_.answered(); });
    // No answer at all: any-event tracking with SGR reports is what nearly every terminal has.
    winsize ws{};
    // The window size can come back with zero pixels; SGR-pixel reports are then ruled out, since
    // no cell size can be worked out from it.
    const bool pixels_known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 &&
                              ws.ws_ypixel > 0 && ws.ws_col > 0 && ws.ws_row > 0;
    modes_ = query_.decide(pixels_known);
    if (!query_.answered()) note(log_, "answer: none by the deadline");
    return true;
}

}  // namespace host::terminal
