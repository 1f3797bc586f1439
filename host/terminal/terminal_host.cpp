// The terminal host: start-up (probe, session), the routing of decoded input, the wait of the
// pump and what the signals ask of it; reading and decoding, the negotiation's wait, the wait
// itself (the wait set), taking the pending signals, frames, held output and the way out's last
// read are the parts'. The modes the negotiation chose each part applies to itself.
#include "host/terminal/terminal_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include "host/terminal/end_request.h"
#include "host/terminal/output_writer.h"
#include "host/terminal/signal_handling.h"
#include "host/terminal/way_out.h"

namespace host::terminal {

namespace {

// How long the messages held for after the restore may wait for a terminal that takes nothing
// (a descriptor someone else made non-blocking): on every end, and once a second terminating
// signal came during the way out.
constexpr auto kHeldWait = std::chrono::milliseconds(1000);
constexpr auto kHeldWaitOnSignal = std::chrono::milliseconds(30);
std::string display_line(const DisplayProbe& probe) {
    const char* term = std::getenv("TERM");
    std::string line = std::string("display: TERM=") + (term != nullptr ? term : "(unset)") + ", " +
                       std::to_string(probe.cols) + " x " + std::to_string(probe.rows) + " cells, ";
    switch (probe.decision.video_mode) {
        case machine::kModeNoText: return line + "no text display: " + probe.decision.reason;
        case machine::kModeMonoText: return line + "monochrome";
        default: break;
    }
    return line + (probe.decision.colours == ColourMode::kTrueColour ? "true colour" : "16 colours");
}

std::string modes_line(const MouseModes& m, bool synchronized) {
    if (!m.tracking) return "chosen: no mouse reporting (" + m.refusal + ")";
    return "chosen: tracking " + std::to_string(m.tracking_mode) + (m.sgr ? ", SGR reports" : ", legacy reports") +
           (m.pixels ? ", pixels" : ", cells") +
           (synchronized ? ", synchronized output" : ", no synchronized output");
}

}  // namespace

class TerminalHost::Routing final : public DecodedInputSink {
public:
    Routing(TerminalHost& host, machine::InputSink* sink) : host_(host), sink_(sink) {}

    void key(std::uint16_t value) override {
        host_.motion_keeper_.key_typed();
        if (sink_ != nullptr) sink_->key_pressed(value);
        else host_.early_keys_.push_back(value);
    }
    void mouse_report(const MouseReport& report) override {
        if (!terminal_mouse_on()) return;
        const MouseModes& modes = host_.negotiation_.modes();
        if (host_.motion_keeper_.set_again_after(report)) {
            const std::string again = mouse_on_sequence(modes);
            host_.session_->write(again);
            host_.note("mouse on again after plain motion: " + DiagnosticLog::escaped(again));
        }
        if (report.motion && report.buttons == 0) host_.plain_motion_seen_ = true;
        else if (!report.motion && report.buttons != 0) host_.pressed_seen_ = true;
        host_.terminal_mouse_.deliver(report, *sink_);
    }
    void mouse_extra(const MouseExtra& extra) override {
        if (terminal_mouse_on()) host_.terminal_mouse_.deliver(extra);
    }
    void mode_report(const ModeReport& report) override {
        host_.negotiation_.on_report(report);
        host_.use_synchronized_output_if_known();
    }
    void device_attributes() override {
        host_.negotiation_.on_device_attributes();
        // The last answer is in: what is cut from now on is typed.
        if (host_.negotiation_.query().answered()) host_.input_.awaiting_answers(false);
    }
    void suspend() override {
        // Raw mode takes the key from the terminal's own suspend: it stops the program as
        // SIGTSTP sent from outside does, at the next read or wait (not where job control
        // ignores the stop).
        host_.note("Ctrl+Z: stopping as SIGTSTP does");
        raise(SIGTSTP);
    }
    void interrupted() override {
        // Typed in a terminal that reads: the way out settles it as a normal end does.
        host_.note("Ctrl+C: ending as SIGINT does");
        host_.request_end(SIGINT);
    }

private:
    // The terminal's reports are the mouse: no other source, and tracking on.
    bool terminal_mouse_on() const {
        return sink_ != nullptr && host_.mouse_source_ == nullptr && host_.negotiation_.modes().tracking;
    }

    TerminalHost& host_;
    machine::InputSink* sink_;
};

TerminalHost::TerminalHost(PollableSource* mouse_source, machine::Clock* clock, DiagnosticLog* log)
    : own_clock_(clock == nullptr ? std::make_unique<MonotonicClock>() : nullptr),
      clock_(clock == nullptr ? *own_clock_ : *clock),
      mouse_source_(mouse_source),
      log_(log),
      input_(log),
      negotiation_(log) {
    if (mouse_source_ != nullptr) joined_.emplace(static_cast<KeyboardInput&>(*this), *mouse_source_, clock_);
    probe_ = probe_display();
    note(display_line(probe_));
    if (probe_.decision.video_mode == machine::kModeNoText) {
        // No text display: the terminal is left exactly as it is.
        write_fd(STDERR_FILENO, message_line(probe_.decision.reason), kHeldWait);
        return;
    }
    if (isatty(STDIN_FILENO) != 1) {
        // Without the keyboard the program could only end at once, as if the user had quit.
        refused_ = true;
        write_fd(STDERR_FILENO, message_line("standard input is not a terminal"), kHeldWait);
        return;
    }
    start_session();
}

TerminalHost::~TerminalHost() { restore(); }

void TerminalHost::start_session() {
    // The reports are stamped with the time of the read that brought them, the wake's.
    if (own_clock_) terminal_mouse_.set_stamp_clock([this] { return own_clock_->monotonic_us(clock_.wake_us()); });
    terminal_mouse_.set_first_pixel(
        TerminalMouseSource::first_pixel_of(std::getenv("TERM"), std::getenv("KITTY_WINDOW_ID")));
    signals_ = std::make_unique<SignalTrap>();
    session_ = std::make_unique<TerminalSession>(STDIN_FILENO, STDOUT_FILENO, probe_.strings);
    signals_->watch_reader(session_->blocking_input_fd());
    presenter_ = std::make_unique<Presenter>(
        *session_, std::make_unique<Renderer>(probe_.strings, probe_.decision.colours, locale_is_utf8()), log_);
    input_.open(session_->input_fd());
    update_size();
    if (mouse_source_ != nullptr) {
        note("mouse: another source, the terminal's reporting stays off");
        return;
    }
    if (!session_->raw()) {
        // Reports would pile up in a terminal nobody reads.
        negotiation_.refuse("standard input is not a terminal");
        finish_negotiation();
        return;
    }
    // The answers are taken as they arrive while the program starts; the program first
    // needs them when it calls the mouse driver.
    negotiation_.start(*session_, now_us());
    input_.awaiting_answers(true);
}

void TerminalHost::complete_negotiation() {
    if (!negotiation_.pending()) return;
    const bool decided = negotiation_.complete(*this);
    clock_.waiting();  // it waited: the time is read again
    if (decided) finish_negotiation();
}

void TerminalHost::finish_negotiation() {
    const TerminalModes chosen = negotiation_.finish();
    input_.awaiting_answers(false);
    const MouseModes& mouse = chosen.mouse;
    if (!mouse.tracking) held_.say(mouse.refusal);
    else if (!mouse.note.empty()) held_.say(mouse.note);
    // Each part takes from the modes what concerns it.
    presenter_->apply(chosen);
    session_->apply(chosen);
    input_.apply(chosen);
    motion_keeper_.tracking_on(mouse);
    synchronized_ = synchronized_ || chosen.synchronized_output;
    note(modes_line(mouse, synchronized_));
    if (mouse.tracking) note("mouse on: " + DiagnosticLog::escaped(mouse_on_sequence(mouse)));
}

void TerminalHost::use_synchronized_output_if_known() {
    if (synchronized_ || !negotiation_.query().synchronized_output()) return;
    synchronized_ = true;
    presenter_->renderer().set_synchronized_output(true);
    session_->set_synchronized_output(true);
}

void TerminalHost::restore() { give_back(); }

void TerminalHost::give_back() {
    if (!session_) return;
    settle_input();
    session_->restore();
    presenter_.reset();
    signals_->watch_reader(-1);
    session_.reset();
    note("way out: terminal given back");
    // A terminal that reports clicks but never plain motion, and never said it knows
    // any-event tracking (qterminal 1.2.0 answers no query): say why the pointer did not follow.
    const MouseModes& modes = negotiation_.modes();
    if (modes.tracking && modes.tracking_mode == 1003 && !negotiation_.query().any_event_confirmed() &&
        pressed_seen_ && !plain_motion_seen_)
        held_.say("the terminal sent no motion without a button held; tests that follow the pointer need a "
                  "terminal that does (see mousetest(1))");
    // A second terminating signal during the way out: the messages wait only briefly.
    held_.release(signals_->pending_termination() != 0 ? kHeldWaitOnSignal : kHeldWait);
    signals_.reset();
}

void TerminalHost::update_size() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
        ws.ws_col = static_cast<unsigned short>(probe_.cols);
        ws.ws_row = static_cast<unsigned short>(probe_.rows);
    }
    presenter_->renderer().resize(ws.ws_col, ws.ws_row);
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0)
        terminal_mouse_.set_cell_size(ws.ws_xpixel / ws.ws_col, ws.ws_ypixel / ws.ws_row);
}

void TerminalHost::settle_input() {
    // Only a terminal known to answer DA1 is asked: another would cost the whole wait.
    if (!input_.is_open() || !negotiation_.query().answered() || !session_->active()) return;
    session_->disable_mouse();
    motion_keeper_.tracking_off();
    settle_terminal_input(*session_, *signals_, input_, clock_);
}

void TerminalHost::read_terminal(machine::InputSink* sink, std::uint64_t now) {
    Routing routing(*this, sink);
    terminal_mouse_.begin_read();
    input_.read(routing, now);
    terminal_mouse_.end_read();
}

void TerminalHost::handle_signals() {
    if (signals_ && !ending()) handle_pending_signals(*signals_, log_, *this);
}

void TerminalHost::end_by(int sig) { request_end(sig); }

void TerminalHost::give_terminal_back() { session_->suspend(); }

void TerminalHost::take_terminal_again() { session_->resume(); }

void TerminalHost::repaint_whole_screen() {
    update_size();  // the renderer draws everything again
    note("repaint: the whole screen");
    presenter_->repaint(now_us());
}

void TerminalHost::request_end(int sig) {
    ending_ = sig;
    signals_->take_termination();
    note("way out: the end requested, to the entry point");
    throw EndRequest{sig};
}

void TerminalHost::read(machine::InputSink& sink) {
    if (joined_) joined_->read(sink);
    else read_keys(sink);
}

void TerminalHost::wait(std::optional<std::uint64_t> deadline_us) {
    if (joined_) joined_->wait(deadline_us);
    else wait_keys(deadline_us, -1);
}

void TerminalHost::sleep_until(std::uint64_t deadline_us) {
    if (joined_) joined_->sleep_until(deadline_us);
    else sleep_keys(deadline_us, -1);
}

int TerminalHost::mouse_buttons() {
    if (joined_) return joined_->mouse_buttons();
    if (!ending()) complete_negotiation();
    return negotiation_.modes().tracking ? TerminalMouseSource::kButtons : 0;
}

void TerminalHost::read_keys(machine::InputSink& sink) {
    if (!session_ || ending()) return;
    handle_signals();
    // The wake's time serves, unless what this read does hangs on the time itself (an
    // unfinished sequence's timeout, the start-up answers' deadline, the blink phase) or the
    // terminal is read again after work done since the wake: its input is stamped when read.
    const bool on_the_clock = input_.deadline_us() || negotiation_.pending() || presenter_->blinking() ||
                              (clock_.has_time() && !input_.has_kept() && input_.worth_reading(clock_.wake_us()));
    const std::uint64_t now = on_the_clock ? clock_.fresh_us() : now_us();
    while (!early_keys_.empty()) {
        sink.key_pressed(early_keys_.front());
        early_keys_.pop_front();
    }
    if (negotiation_.pending() && !negotiation_.awaiting(now)) input_.awaiting_answers(false);
    if (input_.worth_reading(now)) read_terminal(&sink, now);
    if (input_.take_closed()) {
        // A terminal in raw mode ends only by hanging up, and the kernel sends the session its
        // SIGHUP after the reads fail: the ending is that signal's whichever comes first.
        // With SIGHUP ignored it is the end of the input alone.
        if (signals_ && SignalTrap::traps(SIGHUP)) {
            note("hang-up: the terminal went away, ending as SIGHUP does");
            request_end(SIGHUP);
        }
        sink.input_closed();
    }
    presenter_->refresh_blink(now);
}

void TerminalHost::wait_keys(std::optional<std::uint64_t> deadline_us, int also_fd) {
    wait_for(deadline_us, true, also_fd);
}

void TerminalHost::sleep_keys(std::uint64_t deadline_us, int also_fd) { wait_for(deadline_us, false, also_fd); }

void TerminalHost::wait_for(std::optional<std::uint64_t> deadline_us, bool watch_input, int also_fd) {
    if (ending()) return;  // the program unwinds to its end: nothing is waited for
    if (!session_) {
        // Nothing to wait for but the time.
        const std::uint64_t now = now_us();
        clock_.waiting();
        if (!deadline_us) pause();
        else if (*deadline_us > now) usleep(static_cast<useconds_t>(*deadline_us - now));
        return;
    }
    // The machine's deadline, or none, brought forward to the host's own.
    std::optional<std::uint64_t> until = deadline_us;
    const auto bring_forward = [&until](std::uint64_t t) { until = std::min(until.value_or(t), t); };
    if (auto esc = input_.deadline_us()) bring_forward(*esc);
    if (presenter_->blinking()) bring_forward(Presenter::next_blink_us(now_us()));

    OutputWriter& out = session_->output();
    // One wait for everything: signals, the keyboard, another mouse source, and room in the
    // terminal for output that waits.
    const WaitSet waits{.signals = signals_->wake_fd(),
                        .input = watch_input && input_.is_open() ? session_->input_fd() : -1,
                        .also = also_fd,
                        .room = out.backlogged() ? out.fd() : -1};
    if (input_.has_kept()) {
        handle_signals();  // what a wait read goes to the next read first
        return;
    }
    // Only the terminal to wait for: a blocking read is the wait, one system call a report
    // fewer than a ppoll before the read.
    if (!until && waits.input >= 0 && waits.also < 0 && waits.room < 0 && signals_->reader_may_block()) {
        clock_.waiting();  // the read's stamp is the wake's time
        if (input_.wait_in_read(session_->blocking_input_fd(), clock_) == TerminalInput::Waited::kInterrupted)
            signals_->drain();  // the signal's byte in the pipe is spent
        handle_signals();
        return;
    }

    // The clock is read only for a deadline (afresh: the wake's time is behind by the work
    // done since): without one the wait needs no time.
    const std::uint64_t now = until ? clock_.now_us() : 0;
    if (!until || *until > now) {
        clock_.waiting();
        const WaitSet::Fired fired = waits.wait_us(until ? std::optional(*until - now) : std::nullopt);
        if (fired.input) input_.mark_ready();
        if (fired.room) presenter_->flush_output(now_us());
    } else if (waits.room >= 0) {
        presenter_->flush_output(now);
    }
    handle_signals();
    if (presenter_->blinking()) presenter_->refresh_blink(now_us());
}

void TerminalHost::present(const machine::Frame& frame) {
    if (!presenter_) return;
    if (!presented_ && !ending() && negotiation_.pending()) {
        // The first frame waits for the answer about synchronized output (it usually comes
        // within a round trip; a slow link or a loaded machine can take longer), so it is
        // wrapped where the terminal knows the mode. Only a terminal that answers nothing, not
        // even DA1, holds the splash, up to the start-up deadline.
        negotiation_.await_synchronized_output(*this);
        clock_.waiting();  // it waited: the time is read again
    }
    presented_ = true;
    presenter_->present(frame, now_us());
}

void TerminalHost::write_stdout(std::string_view text) {
    // While the alternate screen is up the text would vanish with it: it is held until then.
    if (session_) held_.add_stdout(text);
    else write_fd(STDOUT_FILENO, text, kHeldWait);
}

}  // namespace host::terminal
