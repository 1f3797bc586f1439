// The session in a real pseudo-terminal: raw mode while it runs, and the terminal given back
// (modes, screen, cursor, mouse reporting) once on each way out, a crash signal included.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "host/terminal/signal_trap.h"
#include "host/terminal/terminal_session.h"
#include "support/pty_process.h"

using host::terminal::MouseModes;
using host::terminal::SignalTrap;
using host::terminal::TerminalSession;
using host::terminal::TerminalStrings;
using testing_support::PtyProcess;

namespace {

constexpr const char* kRestore = "\033[?1006l\033[?1003l\033[m\033[?25h\033[?1049l";

enum class WayOut { kLeave, kSegv, kAbort, kRestoreThenCrash };

[[noreturn]] void child(WayOut way) {
    SignalTrap trap;
    {
        TerminalSession session(STDIN_FILENO, STDOUT_FILENO, TerminalStrings::ansi());
        MouseModes modes;
        modes.tracking = modes.sgr = true;
        session.enable_mouse(modes);
        session.write("READY");
        char go;
        if (read(STDIN_FILENO, &go, 1) != 1) _exit(3);
        switch (way) {
            case WayOut::kLeave: break;
            case WayOut::kSegv: raise(SIGSEGV); break;
            case WayOut::kAbort: abort();
            case WayOut::kRestoreThenCrash:
                session.restore();
                raise(SIGBUS);
                break;
        }
    }
    _exit(0);
}

struct Result {
    std::string output;  // everything after READY
    int status = 0;
    termios during{}, after{};
};

Result run(WayOut way) {
    Result r;
    PtyProcess pty([way] { child(way); }, {.answers = PtyProcess::Answers::kNone});
    EXPECT_TRUE(pty.read_until("READY")) << pty.output();
    r.during = pty.attributes();
    pty.write("g");
    r.status = pty.wait_exit();
    r.after = pty.attributes();
    const termios& before = pty.initial_attributes();
    r.output = pty.output().substr(pty.output().find("READY") + 5);
    EXPECT_EQ(before.c_lflag, r.after.c_lflag);
    EXPECT_EQ(before.c_iflag, r.after.c_iflag);
    EXPECT_EQ(before.c_oflag, r.after.c_oflag);
    return r;
}

std::size_t occurrences(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(TerminalSession, RawModeWhileRunning) {
    const Result r = run(WayOut::kLeave);
    EXPECT_EQ(r.during.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(r.during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(r.during.c_oflag & OPOST, 0u);
    EXPECT_EQ(r.during.c_cc[VMIN], 1);
}

TEST(TerminalSession, EveryWayOutRestoresOnce) {
    const struct {
        WayOut way;
        int signal;  // 0: a normal exit
    } table[] = {
        {WayOut::kLeave, 0},
        {WayOut::kSegv, SIGSEGV},
        {WayOut::kAbort, SIGABRT},
        {WayOut::kRestoreThenCrash, SIGBUS},
    };
    for (const auto& row : table) {
        const Result r = run(row.way);
        if (row.signal == 0) {
            EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
        } else {
            EXPECT_TRUE(WIFSIGNALED(r.status)) << "the crash still ends the process";
            if (WIFSIGNALED(r.status)) { EXPECT_EQ(WTERMSIG(r.status), row.signal); }
        }
        EXPECT_EQ(occurrences(r.output, kRestore), 1u) << "signal " << row.signal << ": " << r.output;
    }
}
