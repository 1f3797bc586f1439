// The start-up negotiation: queries out, answers in, the wait bounded by its deadline.
#include "host/terminal/negotiation.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host::terminal {

namespace {

int poll_ms(std::uint64_t from_us, std::uint64_t until_us) {
    return until_us > from_us ? static_cast<int>((until_us - from_us + 999) / 1000) : 0;
}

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

template <class Done>
void Negotiation::wait(machine::Clock& clock, std::uint64_t until_us, int input_fd, SignalTrap& signals, Terminal& terminal,
                       Done done) {
    until_us = std::min(until_us, deadline_us_);
    while (!done() && terminal.input_open()) {
        terminal.handle_signals();
        const std::uint64_t now = clock.now_us();
        if (now >= until_us) break;
        pollfd fds[2] = {{input_fd, POLLIN, 0}, {signals.wake_fd(), POLLIN, 0}};
        if (poll(fds, 2, poll_ms(now, until_us)) < 0 && errno != EINTR) break;
        if (fds[1].revents != 0) signals.drain();
        if (fds[0].revents != 0) terminal.read_input(clock.now_us());
    }
}

void Negotiation::await_synchronized_output(machine::Clock& clock, int input_fd, SignalTrap& signals, Terminal& terminal) {
    if (!pending_) return;
    wait(clock, deadline_us_, input_fd, signals, terminal, [this] { return query_.synchronized_output_known(); });
}

bool Negotiation::complete(machine::Clock& clock, int input_fd, SignalTrap& signals, Terminal& terminal) {
    if (!pending_) return false;
    wait(clock, deadline_us_, input_fd, signals, terminal, [this] { return query_.answered(); });
    // No answer at all: any-event tracking with SGR reports is what nearly every terminal has.
    winsize ws{};
    const bool pixels_known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 &&
                              ws.ws_ypixel > 0 && ws.ws_col > 0 && ws.ws_row > 0;
    modes_ = query_.decide(pixels_known);
    if (!query_.answered()) note(log_, "answer: none by the deadline");
    return true;
}

}  // namespace host::terminal
