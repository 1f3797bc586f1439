// Signals while mousetest owns the terminal. Terminating signals and resizes only set a flag,
// wake the pump through a self-pipe and make its blocking reader non-blocking; a crash
// signal writes a fixed restore sequence, resets the terminal modes and discards pending
// input from the handler itself (on an alternate stack), then hands the signal to the action
// that was installed before.
#pragma once

#include <signal.h>
#include <termios.h>

#include <memory>
#include <string_view>

namespace host::terminal {

class SignalTrap {
public:
    SignalTrap();
    ~SignalTrap();
    SignalTrap(const SignalTrap&) = delete;
    SignalTrap& operator=(const SignalTrap&) = delete;

    // Becomes readable when a signal is waiting to be handled.
    int wake_fd() const { return pipe_[0]; }
    // Empties the self-pipe.
    void drain();
    // The terminating signal that arrived (SIGTERM, SIGHUP, SIGINT, SIGQUIT and the other
    // signals that end a process by default, crashes apart), or 0.
    int pending_termination() const;
    // The same, taken: a later one is pending again.
    int take_termination();
    // True when sig is one of those and the trap handles it (the caller neither ignored it
    // nor had a handler of its own for it).
    static bool traps(int sig);
    // True when any signal waits to be handled: one look for the pump's every pass, which
    // takes the flags only when one is set.
    bool any_pending() const;
    // The descriptor the pump blocks in read() on when it waits for the terminal alone, or -1:
    // every handled signal makes it non-blocking, so a read begun after the pump last looked
    // at the flags returns at once (a wait in ppoll would cost a system call a report more).
    void watch_reader(int fd);
    // Before a blocking read of that descriptor: it is made blocking again if a signal made it
    // non-blocking; false when there is none or a signal waits (the read must not block).
    // Invariant, the order: the reader made blocking first, then the flags looked at, then the
    // read. A handler that runs before the look is seen by it; one that runs after it finds the
    // reader blocking and makes it non-blocking, so the read returns at once. Looked at first, a
    // handler between the look and the re-blocking would be undone and the read would sleep
    // through its signal until the next key.
    bool reader_may_block();
    // True once per resize.
    bool take_resize();
    // True once per stop request (SIGTSTP sent from outside: keys send none in raw mode).
    bool take_stop();
    // True once the process has been continued (SIGCONT) after a stop.
    bool take_continued();
    // Stops the process as SIGTSTP would; returns once it is continued.
    static void stop_now();

    // What a crash signal restores: the bytes written to out_fd and the modes of in_fd (null
    // when its modes were not changed). Copied: the handler cannot allocate.
    static void arm_crash_restore(int out_fd, std::string_view bytes, int in_fd, const termios* modes);
    // The file flags of up to two descriptors that a crash puts back (a shared description the
    // session had to make non-blocking), put back second first; -1 for none.
    static void arm_crash_flags(int fd1, int flags1, int fd2, int flags2);
    // True for the first caller only: that one restores the terminal (the program's
    // leaving, a terminating signal, or a crash, whichever comes first).
    static bool claim_restore();

    // Dies of sig with its default action (after the terminal was restored and the trap gone).
    [[noreturn]] static void die_of(int sig);

private:
    int pipe_[2] = {-1, -1};
    std::unique_ptr<char[]> alt_stack_;  // the crash handler's stack, when we set one up
};

}  // namespace host::terminal
