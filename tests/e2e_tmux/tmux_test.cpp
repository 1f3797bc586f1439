// mousetest end to end in tmux: the built binary in a detached 80 x 25 session on a private
// socket, input sent as exact bytes, the screen read back with capture-pane. Every check
// waits for its effect with a bounded timeout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing_support::eventually;
using testing_support::have_tmux;
using testing_support::TempDir;
using Tmux = testing_support::TmuxSession;

// The first child process of pid.
pid_t child_of(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = 0;
    f >> child;
    return static_cast<pid_t>(child);
}

std::string sgr_report(int cb, int col, int row, char final) {
    return "\033[<" + std::to_string(cb) + ';' + std::to_string(col) + ';' + std::to_string(row) + final;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (!have_tmux()) {
            if (std::getenv("MOUSETEST_E2E_REQUIRED")) FAIL() << "tmux is not installed";
            GTEST_SKIP() << "tmux is not installed: the end-to-end tests did not run";
        }
    }
    // Starts mousetest from a shell that stays after it and says how it ended (tmux 3.3
    // sometimes misses its pane process's exit, so #{pane_dead_status} is not relied on),
    // and waits for the main screen's range panel.
    std::unique_ptr<Tmux> start_main_screen(int cols = 80, int rows = 25) {
        auto t = std::make_unique<Tmux>(std::string("printf \"before\\n\"; ") + MOUSETEST_BINARY +
                                            "; echo status=$?; exec sleep 600",
                                        cols, rows);
        EXPECT_TRUE(eventually([&] { return t->text(60, 8, 15) == "X    0  TO  632"; }))
            << "main screen did not appear";
        return t;
    }
    // The program ended with this status and gave the terminal back as it was: mouse
    // reporting and the alternate screen off, the cursor shown, the shell's screen back.
    static void expect_ended(Tmux& t, int status) {
        const std::string said = "status=" + std::to_string(status);
        ASSERT_TRUE(eventually([&] { return t.shows(said); })) << "expected " << said;
        EXPECT_EQ(t.modes(), "000") << said;
        EXPECT_EQ(t.display("#{cursor_flag}"), "1") << said;
        EXPECT_EQ(t.text(1, 1, 6), "before") << said;
    }
};

TEST_F(EndToEnd, SplashThenMainScreen) {
    Tmux t(MOUSETEST_BINARY);
    EXPECT_TRUE(eventually([&] { return t.shows("VER. 6.56"); })) << "no splash";
    EXPECT_TRUE(eventually([&] { return t.text(60, 8, 15) == "X    0  TO  632"; }));
    EXPECT_EQ(t.text(60, 9, 15), "Y    0  TO  192");
    EXPECT_EQ(t.text(1, 1, 2), "╔═");
    EXPECT_EQ(t.modes(), "111");
}

TEST_F(EndToEnd, PointerReportsMoveThePositionPanel) {
    auto t = start_main_screen();
    t->send(sgr_report(35, 10, 5, 'M'));
    EXPECT_TRUE(eventually([&] { return t->text(61, 13, 14) == "X   72  Y   32"; })) << t->text(61, 13, 14);
    t->send(sgr_report(35, 80, 25, 'M'));
    EXPECT_TRUE(eventually([&] { return t->text(61, 13, 14) == "X  632  Y  192"; })) << t->text(61, 13, 14);
    // The legacy encoding: CSI M, then button, column and row each plus 32.
    t->send("\033[M" + std::string{char(32 + 35), char(32 + 20), char(32 + 6)});
    EXPECT_TRUE(eventually([&] { return t->text(61, 13, 14) == "X  152  Y   40"; })) << t->text(61, 13, 14);
}

TEST_F(EndToEnd, ClickOnExitEndsWithStatusZero) {
    auto t = start_main_screen();
    // Move, press and release in one write: the program, polling the buttons, still sees
    // the click.
    t->send(sgr_report(35, 40, 18, 'M') + sgr_report(0, 40, 18, 'M') + sgr_report(0, 40, 18, 'm'));
    expect_ended(*t, 0);
}

TEST_F(EndToEnd, QEndsWithStatusZero) {
    auto t = start_main_screen();
    t->send("q");
    expect_ended(*t, 0);
}

TEST_F(EndToEnd, SignalsRestoreTheTerminalAndEndTheProgram) {
    // The usual ones, and some that nobody expects but that end a process all the same.
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM, SIGPIPE}) {
        auto t = start_main_screen();
        const pid_t program = child_of(t->pid());
        ASSERT_GT(program, 0);
        kill(program, sig);
        expect_ended(*t, 128 + sig);  // it dies of the signal
    }
}

// A stop sent from outside while the program waits for input, or Ctrl+Z typed (raw mode takes
// it from the terminal, so the program stops itself as the stop does): the terminal goes back
// to the shell (a job-control shell, so the stop is not discarded), and fg takes it again, the
// whole screen drawn and the mouse read as before.
TEST_F(EndToEnd, AStopFromOutsideGivesTheTerminalBackAndFgTakesItAgain) {
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "Ctrl+Z" : "SIGTSTP");
        Tmux t("HISTFILE= PS1=ready: exec bash --norc --noprofile -i");
        ASSERT_TRUE(eventually([&] { return t.shows("ready:"); }));
        t.send(std::string(MOUSETEST_BINARY) + "\r");
        ASSERT_TRUE(eventually([&] { return t.text(60, 8, 15) == "X    0  TO  632"; })) << "main screen";
        const pid_t program = child_of(t.pid());
        ASSERT_GT(program, 0);
        if (typed) t.send("\x1a");
        else kill(program, SIGTSTP);
        ASSERT_TRUE(eventually([&] { return t.shows("Stopped"); })) << "the shell did not see the stop";
        EXPECT_EQ(t.modes(), "000");
        t.send("fg\r");
        EXPECT_TRUE(eventually([&] { return t.text(60, 8, 15) == "X    0  TO  632"; })) << "not drawn again";
        EXPECT_EQ(t.modes(), "111");
        t.send(sgr_report(35, 10, 5, 'M'));
        EXPECT_TRUE(eventually([&] { return t.text(61, 13, 14) == "X   72  Y   32"; })) << t.text(61, 13, 14);
        t.send("q");
        EXPECT_TRUE(eventually([&] { return kill(program, 0) != 0 && t.modes() == "000"; })) << "did not end";
    }
}

// A terminal type this machine's terminfo does not know, as a newer terminal's name is on a
// host reached over ssh: the program still comes up, in colour, and leaves cleanly.
TEST_F(EndToEnd, UnknownTerminalTypeStillRuns) {
    Tmux t(std::string("printf \"before\\n\"; TERM=mousetest-unknown-terminal ") + MOUSETEST_BINARY +
           "; echo status=$?; exec sleep 600");
    ASSERT_TRUE(eventually([&] { return t.text(60, 8, 15) == "X    0  TO  632"; })) << t.text(1, 1, 80);
    EXPECT_NE(t.tmux("capture-pane -p -e").find("\033[96m"), std::string::npos) << "in colour";
    t.send("q");
    expect_ended(t, 0);
}

TEST_F(EndToEnd, ResizedTerminalIsClippedThenRepaintedInFull) {
    auto t = start_main_screen();
    t->tmux("resize-window -x 60 -y 20");
    ASSERT_TRUE(eventually([&] { return t->display("#{pane_width}x#{pane_height}") == "60x20"; }));
    EXPECT_TRUE(eventually([&] { return t->text(57, 8, 4) == "│  X"; })) << t->text(50, 8, 11);
    // What the smaller terminal cut off comes back once it is large again.
    t->tmux("resize-window -x 100 -y 30");
    EXPECT_TRUE(eventually([&] { return t->text(60, 8, 15) == "X    0  TO  632"; })) << t->text(50, 8, 30);
    EXPECT_EQ(t->text(80, 1, 1), "╗");
    EXPECT_EQ(t->text(1, 25, 2), "╚═");
    EXPECT_EQ(t->text(81, 8, 20).find_first_not_of(' '), std::string::npos) << "nothing beyond the 80 x 25 screen";
    t->send("q");
    expect_ended(*t, 0);
}

// Most terminals open at 80 x 24: the screen runs with its last row (the bottom of the frame)
// out of sight, rows 1-24 as at 80 x 25, and shows that row once the terminal grows.
TEST_F(EndToEnd, At80x24TheScreenRunsWithItsLastRowOutOfSight) {
    auto full = start_main_screen();
    auto t = start_main_screen(80, 24);
    auto rows_1_to_24 = [](const Tmux& s) {
        auto rows = s.screen();
        rows.resize(24);
        return rows;
    };
    const auto want = rows_1_to_24(*full);
    EXPECT_TRUE(eventually([&] { return rows_1_to_24(*t) == want; }))
        << testing::PrintToString(rows_1_to_24(*t)) << "\nwanted\n" << testing::PrintToString(want);
    t->tmux("resize-window -x 80 -y 25");
    EXPECT_TRUE(eventually([&] { return t->text(1, 25, 80) == full->text(1, 25, 80); })) << t->text(1, 25, 80);
    t->send("q");
    expect_ended(*t, 0);
}

TEST_F(EndToEnd, BelowEightyByTwentyFourIsRefused) {
    for (const auto& [cols, rows] : {std::pair{79, 24}, std::pair{80, 23}}) {
        Tmux t(std::string(MOUSETEST_BINARY) + "; echo status=$?; exec sleep 600", cols, rows);
        const std::string size = std::to_string(cols) + " x " + std::to_string(rows);
        EXPECT_TRUE(eventually([&] { return t.shows("status=1"); })) << size;
        EXPECT_TRUE(t.shows("Display Card Text Mode Error")) << size;
        EXPECT_TRUE(t.shows("mousetest: the terminal is smaller than 80 x 24 (it is " + size + ")")) << size;
    }
}

// "Read Btn. & Pos." shows "Position" blinking (attribute 140): the idle program's waits
// wake for the blink and the word comes and goes.
TEST_F(EndToEnd, BlinkingTextBlinksWhileTheProgramWaits) {
    auto t = start_main_screen();
    t->send(sgr_report(35, 40, 6, 'M') + sgr_report(0, 40, 6, 'M') + sgr_report(0, 40, 6, 'm'));
    ASSERT_TRUE(eventually([&] { return t->text(64, 12, 8) == "Position"; }));
    EXPECT_TRUE(eventually([&] { return t->text(64, 12, 8) == "        "; })) << "blinks off";
    EXPECT_TRUE(eventually([&] { return t->text(64, 12, 8) == "Position"; })) << "and on again";
    t->send("q");
    expect_ended(*t, 0);
}

// Ctrl+C leaves even the test that only the right button ends, as SIGINT does: status 130
// and the terminal given back.
TEST_F(EndToEnd, CtrlCLeavesTrackingSpeedAsSigintDoes) {
    auto t = start_main_screen();
    t->send(sgr_report(35, 40, 15, 'M') + sgr_report(0, 40, 15, 'M') + sgr_report(0, 40, 15, 'm'));
    ASSERT_TRUE(eventually([&] { return t->shows("Max Tracking Speed Recorded"); }));
    t->send("\003");
    expect_ended(*t, 130);
}

// A test killed at its timeout runs no destructor: the server it started still ends, and the
// program in it with it, not left running for minutes after.
TEST(TmuxServer, EndsWhenTheTestThatStartedItIsKilled) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t test = fork();
    if (test == 0) {
        close(fds[0]);
        const Tmux t("exec sleep 600");
        const std::string socket = (t.dir() / "tmux.sock").string() + "\n";
        if (write(fds[1], socket.data(), socket.size()) < 0) _exit(1);
        pause();
        _exit(0);
    }
    close(fds[1]);
    std::string socket;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') socket += c;
    close(fds[0]);
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    ASSERT_FALSE(socket.empty());
    const std::string ask = "tmux -S '" + socket + "' has-session 2>/dev/null && echo up";
    EXPECT_TRUE(eventually([&] { return testing_support::run_shell(ask).empty(); }, 10s)) << "the server still runs";
    fs::remove_all(fs::path(socket).parent_path());
}

// Not inside tmux: standard output goes to a file.
TEST(EndToEndNoTerminal, StandardOutputNotATerminal) {
    TempDir dir;
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execl(MOUSETEST_BINARY, MOUSETEST_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    auto slurp = [](const fs::path& p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    EXPECT_EQ(slurp(out), " Display Card Text Mode Error\n");
    EXPECT_EQ(slurp(err), "mousetest: standard output is not a terminal\n");
}

}  // namespace
