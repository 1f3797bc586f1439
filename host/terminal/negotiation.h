// The start-up negotiation: the mouse queries sent, their answers taken as they arrive, and the
// wait for the rest of them (up to a deadline) when the program first needs the mouse.
#pragma once

#include <cstdint>
#include <string>

#include "host/terminal/diagnostic_log.h"
#include "host/terminal/mouse_modes.h"
#include "host/terminal/terminal_session.h"
#include "host/terminal/wait_set.h"
#include "machine/host.h"

namespace host::terminal {

class Negotiation {
public:
    // How long the terminal may take to answer the start-up queries.
    static constexpr std::uint64_t kQueryTimeoutUs = 1'000'000;

    // The terminal the queries went to, as the wait for its answers needs it: the clock its
    // deadline is kept by (the host's), whether its input is still read, what is waited on (its
    // input and the signal pipe), the signals handled outside their handlers, and one read of
    // its input (the answers come back through on_report and on_device_attributes).
    class Terminal {
    public:
        virtual ~Terminal() = default;
        virtual machine::Clock& clock() = 0;
        virtual bool input_open() = 0;
        virtual WaitSet answers() = 0;
        virtual void handle_signals() = 0;
        virtual void read_input(std::uint64_t now_us) = 0;
    };

    // log may be null.
    explicit Negotiation(DiagnosticLog* log) : log_(log) {}

    // Sends the queries; the deadline counts from before they go out.
    void start(TerminalSession& session, std::uint64_t now_us);
    // No queries: the modes are decided now, reporting refused for reason.
    void refuse(std::string reason) { modes_.refusal = std::move(reason); }
    // The queries are out, their answers not all taken.
    bool pending() const { return pending_; }
    // Answers are still awaited at now_us: pending, DA1 (the last) not in, the deadline ahead.
    bool awaiting(std::uint64_t now_us) const { return pending_ && !query_.answered() && now_us < deadline_us_; }
    // An answer; ignored once the negotiation is over.
    void on_report(const ModeReport& report);
    void on_device_attributes();

    // Waits for the rest of the answers, up to the deadline, then decides the modes. True when
    // it did (it was pending).
    bool complete(Terminal& terminal);
    // Waits, as complete() does, until the terminal has said whether it knows synchronized
    // output (its DECRQM answer, or DA1 without one), up to the deadline: the first frame is
    // wrapped where it does. Decides nothing.
    void await_synchronized_output(Terminal& terminal);
    // Ends the negotiation: the modes chosen, for each part to apply to itself. The mouse modes
    // stay as decided.
    TerminalModes finish() {
        pending_ = false;
        return TerminalModes{modes_, query_.synchronized_output(), query_.any_mode_report()};
    }

    const MouseModes& modes() const { return modes_; }
    const MouseModeQuery& query() const { return query_; }

private:
    // Reads answers until done() or the deadline, whichever first.
    template <class Done>
    void wait(Terminal& terminal, Done done);

    DiagnosticLog* log_;
    MouseModeQuery query_;
    MouseModes modes_;
    bool pending_ = false;
    std::uint64_t deadline_us_ = 0;
};

}  // namespace host::terminal
