// Raw mode, the alternate screen and mouse reporting, on and off; the bytes that give the
// terminal back, also handed to the crash handler.
#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>

#include "host/terminal/signal_trap.h"

namespace host::terminal {

namespace {

// How long giving the terminal back may wait for a terminal that reads nothing: a signal
// that ends the program is acted on well within a tenth of a second.
constexpr auto kRestoreWait = std::chrono::milliseconds(40);
constexpr auto kRestoreRetry = std::chrono::milliseconds(20);

// CAN ends any sequence the terminal was in the middle of, so what follows is read afresh.
constexpr std::string_view kCancel = "\030";

}  // namespace

int TerminalSession::open_again(int fd, int flags) {
    char name[PATH_MAX];
    if (ttyname_r(fd, name, sizeof name) != 0) return -1;
    return open(name, flags | O_NOCTTY | O_CLOEXEC);
}

TerminalSession::OwnFd TerminalSession::own_non_blocking(int fd, int access) {
    OwnFd own;
    own.shared = fd;
    if (!isatty(fd)) return own;
    // The same terminal opened again: the shell's descriptor stays blocking.
    own.fd = open_again(fd, access | O_NONBLOCK);
    own.opened = own.fd >= 0;
    if (own.fd < 0) {
        own.fd = fd;
        own.shared_flags = fcntl(fd, F_GETFL);
        if (own.shared_flags >= 0) fcntl(fd, F_SETFL, own.shared_flags | O_NONBLOCK);
    }
    return own;
}

void TerminalSession::release(OwnFd& own) {
    if (own.opened) close(own.fd);
    else if (own.shared_flags >= 0) fcntl(own.shared, F_SETFL, own.shared_flags);
    own = OwnFd{};
}

TerminalSession::TerminalSession(int in_fd, int out_fd, const TerminalStrings& strings)
    : in_fd_(in_fd),
      in_(own_non_blocking(in_fd, O_RDONLY)),
      out_(own_non_blocking(out_fd, O_WRONLY)),
      blocking_in_(in_.opened ? open_again(in_fd, O_RDONLY) : -1),
      out_writer_(out_.fd >= 0 ? out_.fd : out_fd),
      strings_(strings) {
    active_ = true;
    have_modes_ = isatty(in_fd_) && tcgetattr(in_fd_, &saved_) == 0;
    enter_raw();
    arm();
    write(enter_bytes());
}

TerminalSession::~TerminalSession() {
    restore();
    // In the reverse order of taking: when both are the shell's one description, the flags the
    // keyboard's saved (before either was changed) are the last put back.
    release(out_);
    release(in_);
    SignalTrap::arm_crash_flags(-1, 0, -1, 0);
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

void TerminalSession::leave_raw() {
    if (!have_modes_) return;
    // At once, not after the output drains (a terminal that reads nothing would hold it up);
    // then the input still on its way (mouse reports, keys) is discarded, not left to the shell.
    tcsetattr(in_fd_, TCSANOW, &saved_);
    tcflush(in_fd_, TCIFLUSH);
}

std::string TerminalSession::enter_bytes() const { return strings_.smcup + strings_.sgr0 + strings_.clear + strings_.civis; }

void TerminalSession::suspend() {
    if (!active_) return;
    give_back();
}

void TerminalSession::resume() {
    if (!active_) return;
    enter_raw();
    write(enter_bytes() + (mouse_on_ ? mouse_on_sequence(mouse_) : ""));
}

std::string TerminalSession::restore_bytes(bool close_block) const {
    // The mouse first: a restore cut short still stops the reports reaching the shell.
    std::string s = mouse_off_sequence(mouse_);
    if (close_block && synchronized_) s += "\033[?2026l";
    // The screen is erased in the terminal's own colours before the alternate screen goes:
    // a terminal that has none (or ignores it, as GNU screen does by default) keeps what it
    // shows last, and that must not be the program's colours.
    s += strings_.sgr0;
    s += strings_.clear;
    s += strings_.cursor_reset;
    s += strings_.cnorm;
    s += strings_.rmcup;
    return s;
}

void TerminalSession::give_back() {
    const auto start = std::chrono::steady_clock::now();
    out_writer_.drop_frames();  // the screen is going away: only a frame already begun ends
    // Every frame sent whole has ended its own synchronized block: none is open.
    out_writer_.send(restore_bytes(false), false);
    if (!out_writer_.drain(start + kRestoreWait)) {
        // The terminal reads nothing: what waits for it (in the backlog and in the terminal's
        // own buffer) is discarded to make room, so the restore is what it reads next, and a
        // frame cut there may have left its block open.
        out_writer_.clear();
        if (isatty(out_writer_.fd())) tcflush(out_writer_.fd(), TCOFLUSH);
        write_all(out_writer_.fd(), std::string(kCancel) + restore_bytes(true),
                  std::chrono::steady_clock::now() + kRestoreRetry);
    }
    leave_raw();
}

void TerminalSession::arm() {
    // A crash can come in the middle of a frame: the restore cancels it first.
    std::string bytes(kCancel);
    bytes += restore_bytes(true);
    SignalTrap::arm_crash_restore(out_writer_.fd(), bytes, in_fd_, have_modes_ ? &saved_ : nullptr);
    SignalTrap::arm_crash_flags(in_.shared_flags >= 0 ? in_.shared : -1, in_.shared_flags,
                                out_.shared_flags >= 0 ? out_.shared : -1, out_.shared_flags);
}

void TerminalSession::set_cursor_reset(const std::string& reset) {
    strings_.cursor_reset = reset;
    arm();
}

void TerminalSession::set_synchronized_output(bool on) {
    synchronized_ = on;
    arm();
}

void TerminalSession::apply(const TerminalModes& modes) {
    if (modes.xterm_cursor_shapes && strings_.cursor_reset.empty()) {
        TerminalStrings shapes;
        shapes.use_decscusr();
        set_cursor_reset(shapes.cursor_reset);
    }
    if (modes.synchronized_output && !synchronized_) set_synchronized_output(true);
    enable_mouse(modes.mouse);
}

void TerminalSession::enable_mouse(const MouseModes& modes) {
    mouse_ = modes;
    mouse_on_ = true;
    arm();  // before the modes go on, so a crash in between still turns them off
    write(mouse_on_sequence(mouse_));
}

void TerminalSession::disable_mouse() {
    write(mouse_off_sequence(mouse_));
    // The restore still turns them off: what was queued here may be discarded before the
    // terminal reads it.
    mouse_on_ = false;
}

void TerminalSession::restore() {
    if (!active_) return;
    active_ = false;
    if (!SignalTrap::claim_restore()) return;
    give_back();
}

}  // namespace host::terminal
