// The user's terminal as the machine's host: its keyboard and mouse (or the mouse of another
// source) and its screen, kept in time by a clock given to it. A wait is a blocking read of the
// terminal when nothing else is waited for and no deadline is near, otherwise one ppoll through
// the wait set; never spinning. Output never blocks: it waits in a bounded backlog for a
// terminal that reads slowly.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "host/joined_input.h"
#include "host/pollable_source.h"
#include "host/terminal/diagnostic_log.h"
#include "host/terminal/display_probe.h"
#include "host/terminal/held_output.h"
#include "host/terminal/monotonic_clock.h"
#include "host/terminal/mouse_modes.h"
#include "host/terminal/negotiation.h"
#include "host/terminal/presenter.h"
#include "host/terminal/signal_handling.h"
#include "host/terminal/signal_trap.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_mouse_source.h"
#include "host/terminal/terminal_session.h"
#include "machine/host.h"

namespace host::terminal {

class TerminalHost final : public machine::Input,
                           public machine::Display,
                           private KeyboardInput,
                           private Negotiation::Terminal,
                           private SignalResponder {
public:
    static constexpr std::uint64_t kBlinkPhaseUs = Presenter::kBlinkPhaseUs;
    static constexpr std::uint64_t kQueryTimeoutUs = Negotiation::kQueryTimeoutUs;

    // Takes the terminal on standard input and output, unless there is no usable text
    // display (then it changes nothing and says why on standard error). With a mouse
    // source given, the terminal's mouse reporting stays off and that source is the mouse.
    // Every time it keeps (the start-up query deadline, the ESC timeout, blinking, waits) is
    // read from clock, a monotonic clock anchored at the local time of day when none is given.
    // With a log, what the terminal answered and sent, and each decision, go to it.
    explicit TerminalHost(PollableSource* mouse_source = nullptr, machine::Clock* clock = nullptr,
                          DiagnosticLog* log = nullptr);
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    machine::Host host() { return machine::Host{clock_, *this, *this}; }

    // True when the terminal could not be taken (standard input is not a terminal): the
    // reason is on standard error and the program should not run.
    bool refused() const { return refused_; }
    // True while the terminal is taken: there is a display and a keyboard for the program.
    bool taken() const { return session_ != nullptr; }

    // Gives the terminal back, then writes what the program printed meanwhile. Before that,
    // mouse reporting goes off and what the terminal still sends is read and discarded, up
    // to its answer to DA1, so none of it reaches the shell. Idempotent.
    void restore();
    // Ctrl+C or a terminating signal: read() and wait() throw an EndRequest, once; after it
    // they return at once with nothing, so what unwinds (the driver reset) never waits.
    bool ending() const { return ending_ != 0; }
    // The terminal's own mouse, to hand its reports to observers.
    TerminalMouseSource& terminal_mouse() { return terminal_mouse_; }

    // Input: the terminal alone, or its keyboard joined with the mouse source.
    void read(machine::InputSink& sink) override;
    void wait(std::optional<std::uint64_t> deadline_us) override;
    void sleep_until(std::uint64_t deadline_us) override;
    int mouse_buttons() override;
    // Display
    std::uint8_t video_mode() override { return probe_.decision.video_mode; }
    void present(const machine::Frame& frame) override;
    void write_stdout(std::string_view text) override;

private:
    // Decoded input to the machine's sink, or without one (while the start-up queries are
    // answered) the keys kept and the answers to the negotiation.
    class Routing;

    // The terminal's own input (its keys, and its mouse unless a source is given), and one wait
    // for it, the signals, room for waiting output and also_fd.
    void read_keys(machine::InputSink& sink) override;
    void wait_keys(std::optional<std::uint64_t> deadline_us, int also_fd) override;
    void sleep_keys(std::uint64_t deadline_us, int also_fd) override;
    // The one wait: signals, room for waiting output, also_fd, and (when watch_input) the
    // terminal's input; a blocking read of the terminal when it alone is waited for.
    void wait_for(std::optional<std::uint64_t> deadline_us, bool watch_input, int also_fd);
    // The time of this wake: read once after each wait, whichever layer asks.
    std::uint64_t now_us() { return clock_.wake_us(); }
    void start_session();
    // Waits for the rest of the answers to the start-up queries (up to their deadline), then
    // turns on the mouse reporting they allow.
    void complete_negotiation();
    void finish_negotiation();
    // Frames wrapped in synchronized output from now on, once the terminal said it knows it.
    void use_synchronized_output_if_known();
    // Reads what the terminal has and delivers it at once (see Routing).
    void read_terminal(machine::InputSink* sink, std::uint64_t now);
    // Negotiation::Terminal: the negotiation waits on the terminal and the signal pipe, by the
    // host's clock, and reads without a sink.
    machine::Clock& clock() override { return clock_; }
    bool input_open() override { return input_.is_open(); }
    WaitSet answers() override { return WaitSet{.signals = signals_->wake_fd(), .input = session_->input_fd()}; }
    void read_input(std::uint64_t now) override { read_terminal(nullptr, now); }
    void give_back();
    void settle_input();
    // Throws the EndRequest for sig, the pending termination taken (a later one cuts the way
    // out's waits short).
    [[noreturn]] void request_end(int sig);
    void note(std::string_view text) { terminal::note(log_, text); }
    void handle_signals() override;
    // SignalResponder
    [[noreturn]] void end_by(int sig) override;
    void give_terminal_back() override;
    void take_terminal_again() override;
    void repaint_whole_screen() override;
    void update_size();

    std::unique_ptr<MonotonicClock> own_clock_;
    WakeClock clock_;  // the one given, or own_clock_, read once a wake
    PollableSource* mouse_source_;
    std::optional<JoinedInput> joined_;  // with a mouse source
    int ending_ = 0;  // the signal of the end requested, once it was thrown
    DiagnosticLog* log_;

    DisplayProbe probe_;
    std::unique_ptr<SignalTrap> signals_;
    std::unique_ptr<TerminalSession> session_;
    std::unique_ptr<Presenter> presenter_;  // while the session is, drawing into it
    TerminalInput input_;
    TerminalMouseSource terminal_mouse_;
    Negotiation negotiation_;
    PlainMotionKeeper motion_keeper_;
    std::deque<std::uint16_t> early_keys_;  // typed while the start-up queries were answered
    bool refused_ = false;
    bool synchronized_ = false;  // frames are wrapped in synchronized output
    bool presented_ = false;     // a frame was drawn
    // What the terminal's reports showed: presses came, and motion with no button held.
    bool pressed_seen_ = false;
    bool plain_motion_seen_ = false;
    HeldOutput held_;  // the program's output and our messages while the alternate screen is up
};

}  // namespace host::terminal
