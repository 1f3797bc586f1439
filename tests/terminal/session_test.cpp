// The session in a real pseudo-terminal: raw mode while it runs, and the terminal given back
// (modes, screen, cursor, mouse reporting) once on each way out, a crash signal included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "host/terminal/signal_trap.h"
#include "host/terminal/terminal_session.h"
#include "support/pty_process.h"
#include "support/terminal_bytes.h"

using host::terminal::MouseModes;
using host::terminal::SignalTrap;
using host::terminal::TerminalSession;
using host::terminal::TerminalStrings;
using testing_support::PtyProcess;

namespace {

// The rendition reset and an erase in the default colours come before the alternate screen goes.
constexpr const char* kRestore = "\033[?1006l\033[?1003l\033[m\033[H\033[2J\033[?25h\033[?1049l";

enum class WayOut {
    kLeave,
    kSegv,
    kAbort,
    kRestoreThenCrash,
    kBadAddress,
    kStackOverflow,
    kSegvTerminalFull,
    kSegvNotReopened,  // the terminal could not be opened again: the shell's description was used
    kLeaveNotReopened,
};

// Deep enough to overflow any stack; the frame's array keeps it from becoming a loop.
int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return depth < 0 ? 0 : recurse(depth + 1) + frame[0];
}

// filled_fd: where the child says that the terminal is full, just before it crashes.
[[noreturn]] void child(WayOut way, int filled_fd) {
    SignalTrap trap;
    if (way == WayOut::kSegvNotReopened || way == WayOut::kLeaveNotReopened) {
        // No descriptor free: the session cannot open the terminal again.
        const int lowest_free = dup(STDIN_FILENO);
        close(lowest_free);
        const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    {
        TerminalSession session(STDIN_FILENO, STDOUT_FILENO, TerminalStrings::ansi());
        MouseModes modes;
        modes.tracking = modes.sgr = true;
        session.enable_mouse(modes);
        session.write("READY");
        char go;
        pollfd in{STDIN_FILENO, POLLIN, 0};  // the session may have made it non-blocking
        if (poll(&in, 1, 10'000) != 1 || read(STDIN_FILENO, &go, 1) != 1) _exit(3);
        switch (way) {
            case WayOut::kLeave:
            case WayOut::kLeaveNotReopened: break;
            case WayOut::kSegv: raise(SIGSEGV); break;
            case WayOut::kAbort: abort();
            case WayOut::kRestoreThenCrash:
                session.restore();
                raise(SIGBUS);
                break;
            case WayOut::kBadAddress: {
                volatile std::uintptr_t address = 16;  // unmapped, and not null for the sanitizer
                *reinterpret_cast<volatile int*>(address) = 1;
                break;
            }
            case WayOut::kStackOverflow:
                _exit(recurse(0));
            case WayOut::kSegvNotReopened: raise(SIGSEGV); break;
            case WayOut::kSegvTerminalFull: {
                // The terminal takes no more at the moment of the crash: the restore must wait
                // for room, not be lost to EAGAIN. The test reads nothing until told the
                // terminal is full: a reader that keeps up would keep it from ever filling.
                fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
                const std::string filler(4096, 'x');
                for (std::size_t chunk = filler.size(); chunk > 0; chunk /= 2)
                    while (::write(STDOUT_FILENO, filler.data(), chunk) > 0) {}
                if (::write(filled_fd, "f", 1) != 1) _exit(4);
                raise(SIGSEGV);
                break;
            }
        }
    }
    _exit(0);
}

struct Result {
    std::string output;  // everything after READY
    int status = 0;
    std::size_t unread = 0;  // input left on the terminal after the program
    int flags = 0;           // of the terminal's description the shell shares, after
    termios during{}, after{};
};

Result run(WayOut way) {
    Result r;
    int filled[2];
    if (pipe(filled) != 0) ADD_FAILURE() << "pipe";
    PtyProcess pty([way, &filled] {
        close(filled[0]);
        child(way, filled[1]);
    }, {.answers = PtyProcess::Answers::kNone, .held_open = true});
    close(filled[1]);
    EXPECT_TRUE(pty.read_until("READY")) << pty.output();
    r.during = pty.attributes();
    // The program reads g; a report still on its way when it goes must not reach the shell.
    pty.write("g\033[<0;5;6M");
    if (way == WayOut::kSegvTerminalFull) {
        pollfd p{filled[0], POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 10'000), 1) << "the terminal never filled";
    }
    close(filled[0]);
    r.status = pty.wait_exit();
    r.after = pty.attributes();
    r.unread = pty.unread_input();
    r.flags = pty.shared_file_flags();
    const termios& before = pty.initial_attributes();
    r.output = pty.output().substr(pty.output().find("READY") + 5);
    EXPECT_EQ(before.c_lflag, r.after.c_lflag);
    EXPECT_EQ(before.c_iflag, r.after.c_iflag);
    EXPECT_EQ(before.c_oflag, r.after.c_oflag);
    return r;
}

using testing_support::occurrences;

}  // namespace

TEST(TerminalSession, RawModeWhileRunning) {
    const Result r = run(WayOut::kLeave);
    EXPECT_EQ(r.during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(r.during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(r.during.c_oflag & OPOST, 0u);
    EXPECT_EQ(r.during.c_cc[VMIN], 1);
}

TEST(TerminalSession, EveryWayOutRestoresOnce) {
    // A crash reaches the action installed before the trap: the default one, or in the
    // sanitizer build the sanitizer's handler, whose report follows the restore.
    const struct {
        WayOut way;
        int signal;             // 0: a normal exit
        bool sanitizer_report;  // the sanitizer handles this signal
        const char* report;
    } table[] = {
        {WayOut::kLeave, 0, false, ""},
        {WayOut::kSegv, SIGSEGV, true, "AddressSanitizer: SEGV"},
        {WayOut::kAbort, SIGABRT, false, ""},
        {WayOut::kRestoreThenCrash, SIGBUS, true, "AddressSanitizer: BUS"},
        {WayOut::kBadAddress, SIGSEGV, true, "AddressSanitizer: SEGV on unknown address"},
        {WayOut::kStackOverflow, SIGSEGV, true, "AddressSanitizer: stack-overflow"},
        {WayOut::kSegvTerminalFull, SIGSEGV, true, "AddressSanitizer: SEGV"},
        {WayOut::kSegvNotReopened, SIGSEGV, true, "AddressSanitizer: SEGV"},
        {WayOut::kLeaveNotReopened, 0, false, ""},
    };
    for (const auto& row : table) {
        const Result r = run(row.way);
        const bool sanitizer = MOUSETEST_SANITIZED && row.sanitizer_report;
        if (row.signal == 0 || sanitizer) {
            EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == (sanitizer ? 1 : 0))
                << "signal " << row.signal << ": status " << r.status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(r.status)) << "the crash still ends the process";
            if (WIFSIGNALED(r.status)) { EXPECT_EQ(WTERMSIG(r.status), row.signal); }
        }
        EXPECT_EQ(occurrences(r.output, kRestore), 1u) << "signal " << row.signal << ": " << r.output;
        EXPECT_EQ(r.unread, 0u) << "signal " << row.signal << ": input left for the shell";
        // The filler of the full terminal made it non-blocking itself.
        if (row.way != WayOut::kSegvTerminalFull) {
            EXPECT_EQ(r.flags & O_NONBLOCK, 0) << "signal " << row.signal << ": the shell's terminal left non-blocking";
        }
        if (sanitizer) {
            const std::size_t report = r.output.find(row.report);
            EXPECT_NE(report, std::string::npos) << r.output;
            EXPECT_LT(r.output.find(kRestore), report) << "the report shows on the restored terminal";
        }
    }
}
