// Raw mode, the alternate screen and mouse reporting, on and off; the bytes that give the
// terminal back, also handed to the crash handler.
#include "host/terminal/terminal_session.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/terminal/signal_trap.h"

namespace host::terminal {

TerminalSession::TerminalSession(int in_fd, int out_fd, const TerminalStrings& strings)
    : in_fd_(in_fd), out_fd_(out_fd), strings_(strings) {
    active_ = true;
    have_modes_ = isatty(in_fd_) && tcgetattr(in_fd_, &saved_) == 0;
    enter_raw();
    arm();
    write(enter_bytes());
}

void TerminalSession::enter_raw() {
    if (!have_modes_) return;
    // As cfmakeraw: no echo, no line editing, no signals from keys (Ctrl+C is 3), no flow
    // control, CR not translated, output not post-processed; reads return a byte.
    termios raw = saved_;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(in_fd_, TCSANOW, &raw);
}

std::string TerminalSession::enter_bytes() const { return strings_.smcup + strings_.sgr0 + strings_.clear + strings_.civis; }

void TerminalSession::suspend() {
    if (!active_) return;
    write(restore_bytes());
    if (have_modes_) tcsetattr(in_fd_, TCSAFLUSH, &saved_);
}

void TerminalSession::resume() {
    if (!active_) return;
    enter_raw();
    write(enter_bytes() + mouse_on_sequence(mouse_));
}

std::string TerminalSession::restore_bytes() const {
    std::string s = mouse_off_sequence(mouse_);
    s += strings_.sgr0;
    // Without an alternate screen the screen we drew is cleared instead.
    if (strings_.rmcup.empty()) s += strings_.clear;
    s += strings_.cnorm;
    s += strings_.rmcup;
    return s;
}

void TerminalSession::arm() {
    SignalTrap::arm_crash_restore(out_fd_, restore_bytes(), in_fd_, have_modes_ ? &saved_ : nullptr);
}

void TerminalSession::enable_mouse(const MouseModes& modes) {
    mouse_ = modes;
    arm();  // before the modes go on, so a crash in between still turns them off
    write(mouse_on_sequence(mouse_));
}

void TerminalSession::write(std::string_view bytes) {
    if (dead_ || bytes.empty()) return;
    SignalTrap::Hold hold;
    while (!bytes.empty()) {
        const ssize_t n = ::write(out_fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{out_fd_, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) break;  // a terminal that takes nothing for a second
        } else {
            dead_ = true;
            break;
        }
    }
}

void TerminalSession::restore() {
    if (!active_) return;
    active_ = false;
    if (!SignalTrap::claim_restore()) return;
    write(restore_bytes());
    // Discards mouse reports still on their way, so they do not reach the shell.
    if (have_modes_) tcsetattr(in_fd_, TCSAFLUSH, &saved_);
}

}  // namespace host::terminal
