// The session in a real pseudo-terminal: raw mode while it runs, and the terminal given back
// (modes, screen, cursor, mouse reporting) once on each way out, a crash signal included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "host/terminal/signal_trap.h"
#include "host/terminal/terminal_session.h"

using host::terminal::MouseModes;
using host::terminal::SignalTrap;
using host::terminal::TerminalSession;
using host::terminal::TerminalStrings;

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

// Reads the master until text appears or the time is up.
bool read_until(int master, std::string& seen, const std::string& text) {
    for (int i = 0; i < 500 && seen.find(text) == std::string::npos; ++i) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[512];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n > 0) seen.append(buf, static_cast<std::size_t>(n));
    }
    return seen.find(text) != std::string::npos;
}

Result run(WayOut way) {
    int master = -1, slave = -1;
    Result r;
    EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        setsid();
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        child(way);
    }
    std::string seen;
    EXPECT_TRUE(read_until(master, seen, "READY")) << seen;
    tcgetattr(slave, &r.during);
    EXPECT_EQ(write(master, "g", 1), 1);
    waitpid(pid, &r.status, 0);
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[512];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
    tcgetattr(slave, &r.after);
    r.output = seen.substr(seen.find("READY") + 5);
    EXPECT_EQ(before.c_lflag, r.after.c_lflag);
    EXPECT_EQ(before.c_iflag, r.after.c_iflag);
    EXPECT_EQ(before.c_oflag, r.after.c_oflag);
    close(master);
    close(slave);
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
