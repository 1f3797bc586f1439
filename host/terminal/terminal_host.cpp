// The terminal host: start-up (probe, session, mouse negotiation), the read and wait of the
// pump and signals handled outside their handlers; frames, held output and the way out's
// last read are the presenter's, the held output's and way_out's.
#include "host/terminal/terminal_host.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include "host/interrupted_retry.h"
#include "host/terminal/output_writer.h"
#include "host/terminal/way_out.h"

namespace host::terminal {

namespace {

// After a read emptied the terminal, reads within this time skip the next look unless a wait
// saw input: a program polling in a loop would otherwise make a system call per pass.
constexpr std::uint64_t kRecheckUs = 250;
// How long the messages held for after the restore may wait for a terminal that takes nothing
// (a descriptor someone else made non-blocking): on a normal end, and on a terminating signal.
constexpr auto kHeldWait = std::chrono::milliseconds(1000);
constexpr auto kHeldWaitOnSignal = std::chrono::milliseconds(30);
// Ctrl+C as the keyboard gives it (scan code of C, character 3): the way out of every screen.
constexpr std::uint16_t kCtrlC = 0x2E03;
constexpr std::size_t kReadChunkBytes = 4096;
constexpr int kMaxChunksPerRead = 16;

int poll_ms(std::uint64_t from_us, std::uint64_t until_us) {
    return until_us > from_us ? static_cast<int>((until_us - from_us + 999) / 1000) : 0;
}

std::string signal_name(int sig) {
    const char* abbrev = sigabbrev_np(sig);
    return abbrev != nullptr ? std::string("SIG") + abbrev : "signal " + std::to_string(sig);
}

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

std::string keys_line(const std::vector<InputEvent>& events) {
    std::string line = "timeout: keys";
    for (const InputEvent& e : events) {
        if (const auto* k = std::get_if<Keystroke>(&e)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %04x", k->value);
            line += hex;
        }
    }
    return line;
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

TerminalHost::TerminalHost(PollableSource* mouse_source, machine::Clock* clock, DiagnosticLog* log)
    : own_clock_(clock == nullptr ? std::make_unique<MonotonicClock>() : nullptr),
      clock_(clock == nullptr ? *own_clock_ : *clock),
      mouse_source_(mouse_source),
      log_(log) {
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
    terminal_mouse_.set_first_pixel(
        TerminalMouseSource::first_pixel_of(std::getenv("TERM"), std::getenv("KITTY_WINDOW_ID")));
    signals_ = std::make_unique<SignalTrap>();
    session_ = std::make_unique<TerminalSession>(STDIN_FILENO, STDOUT_FILENO, probe_.strings);
    presenter_ = std::make_unique<Presenter>(
        *session_, std::make_unique<Renderer>(probe_.strings, probe_.decision.colours, locale_is_utf8()), log_);
    input_open_ = true;
    update_size();
    if (mouse_source_ != nullptr) {
        note("mouse: another source, the terminal's reporting stays off");
        return;
    }
    if (!session_->raw()) {
        // Reports would pile up in a terminal nobody reads.
        mouse_modes_.refusal = "standard input is not a terminal";
        finish_negotiation();
        return;
    }
    // The answers are taken as they arrive while the program starts; the program first
    // needs them when it calls the mouse driver.
    // The deadline counts from before the queries go out.
    negotiation_deadline_us_ = now_us() + kQueryTimeoutUs;
    negotiating_ = true;
    session_->write(MouseModeQuery::request());
    note("sent: " + DiagnosticLog::escaped(MouseModeQuery::request()));
}

void TerminalHost::complete_negotiation() {
    if (!negotiating_) return;
    while (!query_.answered() && input_open_) {
        handle_signals();
        const std::uint64_t now = now_us();
        if (now >= negotiation_deadline_us_) break;
        pollfd fds[2] = {{session_->input_fd(), POLLIN, 0}, {signals_->wake_fd(), POLLIN, 0}};
        if (poll(fds, 2, poll_ms(now, negotiation_deadline_us_)) < 0 && errno != EINTR) break;
        if (fds[1].revents != 0) signals_->drain();
        if (fds[0].revents != 0) read_terminal(nullptr, now_us());
    }
    // No answer at all: any-event tracking with SGR reports is what nearly every terminal has.
    winsize ws{};
    const bool pixels_known = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_xpixel > 0 &&
                              ws.ws_ypixel > 0 && ws.ws_col > 0 && ws.ws_row > 0;
    mouse_modes_ = query_.decide(pixels_known);
    if (!query_.answered()) note("answer: none by the deadline");
    finish_negotiation();
}

void TerminalHost::finish_negotiation() {
    negotiating_ = false;
    if (!mouse_modes_.tracking) held_.say(mouse_modes_.refusal);
    else if (!mouse_modes_.note.empty()) held_.say(mouse_modes_.note);
    if (probe_.strings.cursor_reset.empty() && query_.any_mode_report()) {
        // A terminal that answers DECRQM is xterm-like: it takes xterm's cursor shapes too.
        TerminalStrings shapes;
        shapes.use_decscusr();
        presenter_->renderer().set_cursor_shapes(shapes);
        session_->set_cursor_reset(shapes.cursor_reset);
    }
    const bool synchronized = query_.synchronized_output();
    presenter_->renderer().set_synchronized_output(synchronized);
    session_->set_synchronized_output(synchronized);
    note(modes_line(mouse_modes_, synchronized));
    session_->enable_mouse(mouse_modes_);
    motion_keeper_.tracking_on(mouse_modes_);
    if (mouse_modes_.tracking) note("mouse on: " + DiagnosticLog::escaped(mouse_on_sequence(mouse_modes_)));
    decoder_.set_pixel_reports(mouse_modes_.pixels);
}

void TerminalHost::restore() { give_back(true); }

void TerminalHost::give_back(bool settle) {
    if (!session_) return;
    if (settle) settle_input();
    session_->restore();
    presenter_.reset();
    session_.reset();
    note("way out: terminal given back");
    held_.release(settle ? kHeldWait : kHeldWaitOnSignal);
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

void TerminalHost::mark_closed() {
    input_open_ = false;
    closed_pending_ = true;
}

void TerminalHost::settle_input() {
    // Only a terminal known to answer DA1 is asked: another would cost the whole wait.
    if (!input_open_ || !query_.answered() || !session_->active()) return;
    session_->disable_mouse();
    motion_keeper_.tracking_off();
    settle_terminal_input(*session_, *signals_, decoder_, clock_, log_);
}

void TerminalHost::read_terminal(machine::InputSink* sink, std::uint64_t now) {
    input_ready_ = false;
    quiet_until_us_ = now + kRecheckUs;
    if (!input_open_) return;
    char buf[kReadChunkBytes];
    bool got = false;
    for (int i = 0;; ++i) {
        if (i == kMaxChunksPerRead) {
            input_ready_ = true;  // more is waiting: the next read goes on
            break;
        }
        const ssize_t n = retry_interrupted([&] { return ::read(session_->input_fd(), buf, sizeof buf); });
        if (n > 0) {
            if (log_ != nullptr)
                note("input: " + DiagnosticLog::escaped(std::string_view(buf, static_cast<std::size_t>(n))));
            decoder_.feed(std::string_view(buf, static_cast<std::size_t>(n)), now, events_);
            dispatch(sink);
            got = true;
            // A terminal's read gives all it has: a short one emptied it.
            if (static_cast<std::size_t>(n) < sizeof buf) break;
            continue;
        }
        if (n < 0 && not_ready(errno)) break;
        mark_closed();  // end of file, or EIO from a hung-up terminal
        break;
    }
    if (!got) {
        decoder_.expire(now, events_);
        if (log_ != nullptr && !events_.empty()) note(keys_line(events_));
        dispatch(sink);
    }
}

void TerminalHost::dispatch(machine::InputSink* sink) {
    bool interrupted = false;
    // Everything goes on as it was read: the driver keeps a quick press for a slow poll.
    for (const InputEvent& e : events_) {
        if (const auto* k = std::get_if<Keystroke>(&e)) {
            if (k->value == kCtrlC) {
                // What came after it is not the program's any more.
                interrupted = true;
                break;
            }
            motion_keeper_.key_typed();
            if (sink != nullptr) sink->key_pressed(k->value);
            else early_keys_.push_back(k->value);
        } else if (const auto* r = std::get_if<MouseReport>(&e)) {
            if (sink == nullptr || mouse_source_ != nullptr || !mouse_modes_.tracking) continue;
            if (motion_keeper_.set_again_after(*r)) {
                const std::string again = mouse_on_sequence(mouse_modes_);
                session_->write(again);
                note("mouse on again after plain motion: " + DiagnosticLog::escaped(again));
            }
            terminal_mouse_.deliver(*r, *sink);
        } else if (const auto* x = std::get_if<MouseExtra>(&e)) {
            if (sink != nullptr && mouse_source_ == nullptr && mouse_modes_.tracking) terminal_mouse_.deliver(*x);
        } else if (const auto* m = std::get_if<ModeReport>(&e)) {
            if (!negotiating_) continue;
            query_.on_report(*m);
            note("answer: mode " + std::to_string(m->mode) + " " + mode_value(m->value));
        } else if (negotiating_) {
            query_.on_device_attributes();
            note("answer: device attributes (DA1)");
        }
    }
    events_.clear();
    if (interrupted) {
        // Typed in a terminal that reads: the way out settles it as a normal end does.
        note("Ctrl+C: ending as SIGINT does");
        end_by_signal(SIGINT, true);
    }
}

void TerminalHost::handle_signals() {
    if (!signals_ || !signals_->any_pending()) return;
    if (const int sig = signals_->pending_termination()) {
        note("signal: " + signal_name(sig));
        end_by_signal(sig, false);
    }
    bool repaint_all = false;
    if (signals_->take_stop()) {
        note("signal: SIGTSTP: the terminal given back while stopped");
        session_->suspend();
        SignalTrap::stop_now();
        signals_->take_continued();  // the SIGCONT that woke us
        session_->resume();
        note("signal: SIGCONT: the terminal taken again");
        repaint_all = true;
    }
    if (signals_->take_continued()) {
        // Continued after a stop we did not see coming (SIGSTOP): take the terminal again.
        note("signal: SIGCONT after a stop from outside: the terminal taken again");
        session_->resume();
        repaint_all = true;
    }
    const bool resized = signals_->take_resize();
    if (resized) note("signal: SIGWINCH");
    if (resized || repaint_all) {
        update_size();  // the renderer draws everything again
        note("repaint: the whole screen");
        presenter_->repaint(now_us());
    }
}

void TerminalHost::end_by_signal(int sig, bool settle) {
    give_back(settle);
    if (last_words_) last_words_();
    SignalTrap::die_of(sig);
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
    complete_negotiation();
    return mouse_modes_.tracking ? TerminalMouseSource::kButtons : 0;
}

void TerminalHost::read_keys(machine::InputSink& sink) {
    if (!session_) return;
    handle_signals();
    const std::uint64_t now = now_us();
    while (!early_keys_.empty()) {
        sink.key_pressed(early_keys_.front());
        early_keys_.pop_front();
    }
    if (input_ready_ || now >= quiet_until_us_ || decoder_.deadline_us()) read_terminal(&sink, now);
    if (closed_pending_) {
        closed_pending_ = false;
        sink.input_closed();
    }
    presenter_->refresh_blink(now);
}

void TerminalHost::wait_keys(std::optional<std::uint64_t> deadline_us, int also_fd) {
    wait_for(deadline_us, true, also_fd);
}

void TerminalHost::sleep_keys(std::uint64_t deadline_us, int also_fd) { wait_for(deadline_us, false, also_fd); }

void TerminalHost::wait_for(std::optional<std::uint64_t> deadline_us, bool watch_input, int also_fd) {
    if (!session_) {
        // Nothing to wait for but the time.
        const std::uint64_t now = now_us();
        if (!deadline_us) pause();
        else if (*deadline_us > now) usleep(static_cast<useconds_t>(*deadline_us - now));
        return;
    }
    // The machine's deadline, or none, brought forward to the host's own.
    std::optional<std::uint64_t> until = deadline_us;
    const auto bring_forward = [&until](std::uint64_t t) { until = std::min(until.value_or(t), t); };
    if (auto esc = decoder_.deadline_us()) bring_forward(*esc);
    if (presenter_->blinking()) bring_forward(Presenter::next_blink_us(now_us()));

    // One wait for everything: signals, the keyboard, another mouse source, and room in the
    // terminal for output that waits.
    OutputWriter& out = session_->output();
    pollfd fds[4];
    nfds_t n = 0;
    fds[n++] = {signals_->wake_fd(), POLLIN, 0};
    const bool watch_terminal = watch_input && input_open_;
    const nfds_t input_at = watch_terminal ? n++ : 0;
    if (watch_terminal) fds[input_at] = {session_->input_fd(), POLLIN, 0};
    if (also_fd >= 0) fds[n++] = {also_fd, POLLIN, 0};
    const nfds_t output_at = out.backlogged() ? n++ : 0;
    if (output_at != 0) fds[output_at] = {out.fd(), POLLOUT, 0};

    // The clock is read only for a deadline: without one the wait needs no time.
    const std::uint64_t now = until ? now_us() : 0;
    if (!until || *until > now) {
        const std::uint64_t wait_us = until ? *until - now : 0;
        const timespec timeout{static_cast<time_t>(wait_us / 1'000'000), static_cast<long>(wait_us % 1'000'000) * 1000};
        if (ppoll(fds, n, until ? &timeout : nullptr, nullptr) > 0) {
            if (fds[0].revents != 0) signals_->drain();
            if (input_at != 0 && fds[input_at].revents != 0) input_ready_ = true;
            if (output_at != 0 && fds[output_at].revents != 0) presenter_->flush_output(now_us());
        }
    } else if (output_at != 0) {
        presenter_->flush_output(now);
    }
    handle_signals();
    if (presenter_->blinking()) presenter_->refresh_blink(now_us());
}

void TerminalHost::present(const machine::Frame& frame) {
    if (presenter_) presenter_->present(frame, now_us());
}

void TerminalHost::write_stdout(std::string_view text) {
    // While the alternate screen is up the text would vanish with it: it is held until then.
    if (session_) held_.add_stdout(text);
    else write_fd(STDOUT_FILENO, text, kHeldWait);
}

}  // namespace host::terminal
