// Signal handlers and the state they share with the host: lock-free atomics, a self-pipe,
// and the fixed restore bytes a crash handler writes.
#include "host/terminal/signal_trap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "host/interrupted_retry.h"

namespace host::terminal {

namespace {

// Every signal whose default action ends the process: any of them, sent from outside, would
// otherwise leave the terminal in raw mode on the alternate screen with mouse reporting on.
constexpr std::array kTerminating = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                     SIGPIPE, SIGPROF, SIGVTALRM, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr std::array kCrash = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};

// Room for the crash handler when the stack overflowed, beyond the system's minimum.
constexpr std::size_t kAltStackBytes = std::size_t{64} * 1024;

// State the handlers reach: plain data and lock-free atomics only.
std::atomic<int> g_terminate{0};
std::atomic<bool> g_resize{false};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_continued{false};
std::atomic<int> g_wake_fd{-1};
std::atomic<int> g_reader_fd{-1};          // the pump's blocking reader, or -1
std::atomic<bool> g_reader_unblocked{false};  // a handler made it non-blocking

constexpr std::size_t kRestoreMaxBytes = 512;
char g_restore_bytes[kRestoreMaxBytes];
std::size_t g_restore_len = 0;
int g_out_fd = -1;
int g_in_fd = -1;
termios g_modes{};
bool g_have_modes = false;
int g_flags_fd[2] = {-1, -1};  // descriptors whose file flags a crash puts back
int g_flags[2] = {0, 0};
std::atomic<bool> g_armed{false};
std::atomic<bool> g_restore_claimed{false};

struct sigaction g_old_terminating[kTerminating.size()];
struct sigaction g_old_crash[kCrash.size()];
struct sigaction g_old_winch;
struct sigaction g_old_tstp;
struct sigaction g_old_cont;
bool g_installed_tstp = false;
bool g_installed_terminating[kTerminating.size()];

void wake() {
    const int fd = g_wake_fd.load();
    if (fd < 0) return;
    const char byte = 0;
    [[maybe_unused]] ssize_t n = write(fd, &byte, 1);  // a full pipe is awake already
}

// One handler for the signals handled outside it: a flag for the pump, and a wake-up.
extern "C" void on_signal(int sig) {
    const int saved = errno;
    switch (sig) {
        case SIGWINCH: g_resize.store(true); break;
        case SIGTSTP: g_stop.store(true); break;
        case SIGCONT: g_continued.store(true); break;
        default: {
            int none = 0;
            g_terminate.compare_exchange_strong(none, sig);
            break;
        }
    }
    // A blocking read of the pump begun after it last looked at the flags returns at once.
    if (const int fd = g_reader_fd.load(); fd >= 0) {
        fcntl(fd, F_SETFL, O_NONBLOCK);
        g_reader_unblocked.store(true);
    }
    wake();
    errno = saved;
}

// A fault returns to the instruction that caused it, which faults again.
bool is_fault(int sig, const siginfo_t* info) {
    const bool faulting = sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE;
    return faulting && info != nullptr && info->si_code > 0;  // > 0: the kernel's, not sent
}

// Runs on the alternate stack, so a stack overflow still gets here.
extern "C" void on_crash(int sig, siginfo_t* info, void*) {
    if (g_armed.load() && !g_restore_claimed.exchange(true)) {
        // The descriptor is non-blocking: a terminal that is full now would lose the restore.
        const int flags = fcntl(g_out_fd, F_GETFL);
        if (flags != -1 && (flags & O_NONBLOCK) != 0) fcntl(g_out_fd, F_SETFL, flags & ~O_NONBLOCK);
        std::size_t sent_bytes = 0;
        while (sent_bytes < g_restore_len) {
            const ssize_t n = host::retry_interrupted(
                [&] { return write(g_out_fd, g_restore_bytes + sent_bytes, g_restore_len - sent_bytes); });
            if (n <= 0) break;
            sent_bytes += static_cast<std::size_t>(n);
        }
        if (g_have_modes) {
            tcsetattr(g_in_fd, TCSANOW, &g_modes);
            tcflush(g_in_fd, TCIFLUSH);  // mouse reports on their way would reach the shell
        }
        // The shell's description of the terminal is left as it was found, the first saved
        // last (both may be one description).
        for (int i = 1; i >= 0; --i)
            if (g_flags_fd[i] >= 0) fcntl(g_flags_fd[i], F_SETFL, g_flags[i]);
    }
    // The action installed before ours takes the signal, so a sanitizer or a debugger sees the
    // crash as it would without us: a fault happens again once this handler returns, and a
    // signal that was sent is sent again (delivered on return, when it is unblocked).
    for (std::size_t i = 0; i < kCrash.size(); ++i)
        if (kCrash[i] == sig) sigaction(sig, &g_old_crash[i], nullptr);
    if (!is_fault(sig, info)) raise(sig);
}

void install(int sig, void (*handler)(int), struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, old);
}

void install_crash(int sig, struct sigaction* old) {
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(sig, &sa, old);
}

}  // namespace

SignalTrap::SignalTrap() {
    if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
    g_wake_fd.store(pipe_[1]);
    g_terminate.store(0);
    g_resize.store(false);
    g_stop.store(false);
    g_continued.store(false);
    g_restore_claimed.store(false);
    for (std::size_t i = 0; i < kTerminating.size(); ++i) {
        struct sigaction current {};
        sigaction(kTerminating[i], nullptr, &current);
        // A signal the caller ignores (nohup, a background job) stays ignored, and one that
        // already has a handler (a profiler's SIGPROF) stays with it.
        g_installed_terminating[i] = current.sa_handler == SIG_DFL;
        if (g_installed_terminating[i]) install(kTerminating[i], on_signal, &g_old_terminating[i]);
    }
    // The crash handler needs a stack of its own when the stack overflowed. One already set up
    // (a sanitizer's) serves as well and is left in place.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        const std::size_t size = kAltStackBytes + static_cast<std::size_t>(SIGSTKSZ);
        alt_stack_ = std::make_unique<char[]>(size);
        stack_t ours{};
        ours.ss_sp = alt_stack_.get();
        ours.ss_size = size;
        if (sigaltstack(&ours, nullptr) != 0) alt_stack_.reset();
    }
    for (std::size_t i = 0; i < kCrash.size(); ++i) install_crash(kCrash[i], &g_old_crash[i]);
    install(SIGWINCH, on_signal, &g_old_winch);
    struct sigaction tstp {};
    sigaction(SIGTSTP, nullptr, &tstp);
    g_installed_tstp = tstp.sa_handler != SIG_IGN;
    if (g_installed_tstp) install(SIGTSTP, on_signal, &g_old_tstp);
    install(SIGCONT, on_signal, &g_old_cont);
}

SignalTrap::~SignalTrap() {
    for (std::size_t i = 0; i < kTerminating.size(); ++i)
        if (g_installed_terminating[i]) sigaction(kTerminating[i], &g_old_terminating[i], nullptr);
    for (std::size_t i = 0; i < kCrash.size(); ++i) sigaction(kCrash[i], &g_old_crash[i], nullptr);
    sigaction(SIGWINCH, &g_old_winch, nullptr);
    if (g_installed_tstp) sigaction(SIGTSTP, &g_old_tstp, nullptr);
    sigaction(SIGCONT, &g_old_cont, nullptr);
    g_armed.store(false);
    g_flags_fd[0] = g_flags_fd[1] = -1;
    g_wake_fd.store(-1);
    g_reader_fd.store(-1);
    if (alt_stack_) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    for (int fd : pipe_)
        if (fd >= 0) close(fd);
}

void SignalTrap::drain() {
    char buf[64];
    while (pipe_[0] >= 0 && read(pipe_[0], buf, sizeof buf) > 0) {
    }
}

int SignalTrap::pending_termination() const { return g_terminate.load(); }

int SignalTrap::take_termination() { return g_terminate.exchange(0); }

bool SignalTrap::traps(int sig) {
    for (std::size_t i = 0; i < kTerminating.size(); ++i)
        if (kTerminating[i] == sig) return g_installed_terminating[i];
    return false;
}

bool SignalTrap::any_pending() const {
    return g_terminate.load() != 0 || g_resize.load() || g_stop.load() || g_continued.load();
}

void SignalTrap::watch_reader(int fd) {
    g_reader_unblocked.store(false);
    g_reader_fd.store(fd);
}

bool SignalTrap::reader_may_block() {
    // The order is the invariant (see the header): blocking again first, then the look.
    const int fd = g_reader_fd.load();
    if (fd < 0) return false;
    if (g_reader_unblocked.exchange(false)) fcntl(fd, F_SETFL, 0);
    return !any_pending();
}

bool SignalTrap::take_resize() { return g_resize.exchange(false); }

bool SignalTrap::take_stop() { return g_stop.exchange(false); }

bool SignalTrap::take_continued() { return g_continued.exchange(false); }

void SignalTrap::stop_now() {
    g_continued.store(false);
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);  // stops here until SIGCONT
    install(SIGTSTP, on_signal, nullptr);
}

void SignalTrap::arm_crash_restore(int out_fd, std::string_view bytes, int in_fd, const termios* modes) {
    g_armed.store(false);
    g_out_fd = out_fd;
    g_in_fd = in_fd;
    g_restore_len = std::min(bytes.size(), kRestoreMaxBytes);
    std::memcpy(g_restore_bytes, bytes.data(), g_restore_len);
    g_have_modes = modes != nullptr;
    if (modes != nullptr) g_modes = *modes;
    g_armed.store(true);
}

void SignalTrap::arm_crash_flags(int fd1, int flags1, int fd2, int flags2) {
    const bool armed = g_armed.exchange(false);
    g_flags_fd[0] = fd1;
    g_flags[0] = flags1;
    g_flags_fd[1] = fd2;
    g_flags[1] = flags2;
    g_armed.store(armed);
}

bool SignalTrap::claim_restore() { return !g_restore_claimed.exchange(true); }

void SignalTrap::die_of(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);  // only when the signal could not end the process
}

}  // namespace host::terminal
