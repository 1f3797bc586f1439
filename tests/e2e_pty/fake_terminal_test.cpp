// mousetest in a pseudo-terminal, with the test as the terminal: it answers (or not) the
// DECRQM and DA1 queries, and reads back what the program sends. Waits are bounded polls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/exit_click.h"
#include "support/pty_process.h"
#include "support/terminal_bytes.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::PtyProcess;

constexpr const char* kQueries = testing_support::kStartupQueries;

using testing_support::kLeftAlternateScreen;

PtyProcess::Options silent() { return {.answers = PtyProcess::Answers::kNone}; }

// Where a cursor shape (DECSCUSR, CSI n SP q) is set from `from` on, or npos.
std::size_t find_cursor_shape(const std::string& s, std::size_t from = 0) {
    for (std::size_t at = s.find("\033[", from); at != std::string::npos; at = s.find("\033[", at + 1)) {
        if (at + 4 < s.size() && s[at + 2] >= '0' && s[at + 2] <= '6' && s.compare(at + 3, 2, " q") == 0) return at;
    }
    return std::string::npos;
}

bool splash_up(PtyProcess& t) {
    return t.wait_for([&] { return t.screen().dump().find("MOUSE TEST PROGRAM") != std::string::npos; }, 10s);
}

}  // namespace

TEST(FakeTerminal, RefusedMouseReportingSaysMouseNotInstalledAfterRestoring) {
    PtyProcess t({MOUSETEST_BINARY}, silent());
    ASSERT_TRUE(t.read_until(kQueries));
    t.write("\033[?1000;0$y\033[?1002;0$y\033[?1003;0$y\033[?1006;2$y\033[?1016;0$y\033[?64;1;2;22c");
    EXPECT_EQ(t.exit_code(), 1);
    const std::string& out = t.output();
    for (const char* mode : {"\033[?1000h", "\033[?1002h", "\033[?1003h"})
        EXPECT_EQ(out.find(mode), std::string::npos) << "no mouse mode is set";
    // Both lines come after the terminal has left the alternate screen (xterm's rmcup).
    const std::size_t left = out.rfind(kLeftAlternateScreen);
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(out.find("mousetest: the terminal does not report the mouse (mode 1000 not supported)\r\n", left),
              std::string::npos);
    EXPECT_NE(out.find(" Mouse not installed\r\n", left), std::string::npos);
}

TEST(FakeTerminal, SilentTerminalGetsTrackingWithSgrAndKeysTypedMeanwhileCount) {
    PtyProcess t({MOUSETEST_BINARY}, silent());
    ASSERT_TRUE(t.read_until(kQueries));
    t.write("q");  // typed during the splash, no answer given
    ASSERT_TRUE(t.read_until("\033[?1003h\033[?1006h", 5s));
    EXPECT_EQ(t.exit_code(), 0) << "q ends the program once the main screen is up";
    const std::string& out = t.output();
    EXPECT_EQ(out.find("\033[?1016h"), std::string::npos) << "pixels only where confirmed";
    EXPECT_NE(out.rfind("\033[?1006l\033[?1003l"), std::string::npos);
}

// The splash does not wait for the answers: it is up before any is given, and answers that
// come while it shows still decide the mouse modes.
TEST(FakeTerminal, SplashBeforeAnyAnswerAndAnswersDuringItDecide) {
    const struct {
        const char* name;
        const char* answers;
        const char* mouse_on;  // nullptr: no reporting, and the program ends
        const char* not_set;
    } cases[] = {
        {"xterm", "\033[?1000;2$y\033[?1003;2$y\033[?1006;2$y\033[?1016;2$y\033[?62;22c", "\033[?1003h\033[?1006h",
         "\033[?1016h"},
        {"no SGR", "\033[?1000;2$y\033[?1003;2$y\033[?1006;0$y\033[?1016;0$y\033[?62;22c", "\033[?1003h",
         "\033[?1006h"},
        {"1003 refused: 1002", "\033[?1000;2$y\033[?1002;2$y\033[?1003;0$y\033[?1006;2$y\033[?62;22c",
         "\033[?1002h\033[?1006h", "\033[?1003h"},
        {"1003 and 1002 refused: 1000", "\033[?1000;2$y\033[?1002;0$y\033[?1003;4$y\033[?1006;2$y\033[?62;22c",
         "\033[?1000h\033[?1006h", "\033[?1003h"},
        {"refused", "\033[?1000;0$y\033[?1002;0$y\033[?1003;0$y\033[?1006;2$y\033[?1016;0$y\033[?64;1;2;22c",
         nullptr, "\033[?1003h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProcess t({MOUSETEST_BINARY}, silent());
        ASSERT_TRUE(t.read_until(kQueries));
        ASSERT_TRUE(splash_up(t)) << t.screen().dump();
        t.write(c.answers);
        if (c.mouse_on != nullptr) {
            ASSERT_TRUE(t.read_until(c.mouse_on));
            t.write("q");
        }
        EXPECT_EQ(t.exit_code(), c.mouse_on != nullptr ? 0 : 1);
        EXPECT_EQ(t.output().find(c.not_set), std::string::npos);
    }
}

TEST(FakeTerminal, AWeakerMouseModeIsNamedOnStandardErrorAtExit) {
    PtyProcess t({MOUSETEST_BINARY}, silent());
    ASSERT_TRUE(t.read_until(kQueries));
    t.write("\033[?1000;2$y\033[?1002;2$y\033[?1003;0$y\033[?1006;2$y\033[?1016;0$y\033[?64;1;2;22c");
    ASSERT_TRUE(t.read_until("\033[?1002h\033[?1006h"));
    t.write("q");
    EXPECT_EQ(t.exit_code(), 0);
    const std::string& out = t.output();
    const std::size_t left = out.rfind(kLeftAlternateScreen);
    ASSERT_NE(left, std::string::npos);
    EXPECT_LT(out.rfind("\033[?1006l\033[?1002l"), left) << "the mode is turned off";
    EXPECT_NE(out.find("mousetest: the terminal reports the mouse in mode 1002 (mode 1003 not supported): "
                       "motion without a button held is not seen\r\n",
                       left),
              std::string::npos)
        << "after the restore";
    EXPECT_EQ(out.find(" Mouse not installed"), std::string::npos);
}

// Under a locale that is not UTF-8 the program sends ASCII only: the frame's double lines
// come from the terminal's line-drawing set as single ones, its other glyphs as ASCII.
TEST(FakeTerminal, WithoutUtf8TheScreenIsAsciiAndTheLineDrawingSet) {
    PtyProcess t({"/usr/bin/env", "LANG=C", MOUSETEST_BINARY}, {});
    ASSERT_TRUE(t.wait_for([&] { return t.screen().text(60, 8, 15) == "X    0  TO  632"; }, 15s))
        << t.screen().dump();
    // The set's single lines and corner stand for the frame's double ones.
    EXPECT_EQ(t.screen().at(1, 1), U'\u250C') << t.screen().dump();
    EXPECT_EQ(t.screen().at(2, 1), U'\u2500');
    EXPECT_EQ(t.screen().at(54, 1), U'\u252C');
    const std::string& out = t.output();
    const auto high = std::find_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(high, out.end()) << "a byte above ASCII at " << (high - out.begin());
    t.write("q");
    EXPECT_EQ(t.exit_code(), 0);
}

namespace {

constexpr const char* kXtermAnswers = "\033[?1000;2$y\033[?1003;2$y\033[?1006;2$y\033[?1016;2$y\033[?62;22c";
// What gives an xterm back: mouse reporting off, then sgr0, cnorm and rmcup from terminfo.
constexpr const char* kMouseOff = "\033[?1006l\033[?1003l";

[[noreturn]] void exec_mousetest() {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    for (const char* name : {"LC_ALL", "LC_CTYPE", "TMUX", "COLORTERM", "NO_COLOR"}) unsetenv(name);
    execl(MOUSETEST_BINARY, MOUSETEST_BINARY, static_cast<char*>(nullptr));
    _exit(127);
}

bool main_screen_up(PtyProcess& t) {
    return t.wait_for([&] { return t.screen().dump().find("Exit") != std::string::npos; }, 15s);
}

// Linux state letter of a process (R running, S sleeping) and its voluntary context switches.
std::pair<char, long> sched_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t after_name = line.rfind(')');
    const char state = after_name + 2 < line.size() ? line[after_name + 2] : '?';
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    long switches = -1;
    for (std::string l; std::getline(status, l);)
        if (l.rfind("voluntary_ctxt_switches:", 0) == 0) switches = std::stol(l.substr(l.find(':') + 1));
    return {state, switches};
}

// Sends SIGWINCH (a full repaint) and waits, reading nothing, until the program has handled it
// and sleeps again.
bool repaint_unread(PtyProcess& t) {
    const long before = sched_state(t.pid()).second;
    kill(t.pid(), SIGWINCH);
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < give_up) {
        const auto [state, switches] = sched_state(t.pid());
        if (state == 'S' && switches > before) return true;
        poll(nullptr, 0, 1);
    }
    return false;
}

}  // namespace

TEST(FakeTerminal, StandardInputNotATerminalFailsWithItsReasonAndLeavesTheTerminalAlone) {
    PtyProcess t(
        [] {
            dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
            exec_mousetest();
        },
        {});
    EXPECT_EQ(t.exit_code(), 1);
    EXPECT_EQ(t.output(), "mousetest: standard input is not a terminal\r\n");
}

// A press on Exit ends the program; its release, sent after the program turned reporting off
// but before the terminal answers DA1, is read by the program and not left to the shell.
TEST(FakeTerminal, TheReleaseOfAnExitClickDoesNotReachTheShell) {
    PtyProcess t({MOUSETEST_BINARY}, {.answers = PtyProcess::Answers::kNone, .held_open = true});
    ASSERT_TRUE(t.read_until(kQueries));
    t.write(kXtermAnswers);
    ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
    ASSERT_TRUE(testing_support::press_exit_until_da1(t)) << t.screen().dump();
    t.write("\033[<0;40;18m");
    t.write("\033[?62;22c");
    EXPECT_EQ(t.exit_code(), 0);
    EXPECT_EQ(t.unread_input(), 0u);
    EXPECT_NE(t.output().find(kLeftAlternateScreen, t.output().rfind("\033[c")), std::string::npos);
}

// A terminal that stops reading while the program draws far more than it can hold: the frames
// it could not take are dropped, and once it reads again it shows the whole current screen,
// the same as a full repaint draws it. The terminal was left non-blocking by an earlier program,
// so nothing waits for it in the kernel either.
TEST(FakeTerminal, AfterAStallTheTerminalShowsTheWholeCurrentScreen) {
    PtyProcess t(
        [] {
            fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
            exec_mousetest();
        },
        {});
    ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
    t.drain(200ms, 5s);
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(repaint_unread(t)) << "repaint " << i;
    t.write("\033[<35;30;10M");  // the pointer moves while the terminal still reads nothing
    ASSERT_TRUE(repaint_unread(t));
    t.drain(300ms, 20s);
    const std::string after_stall = t.screen().dump();
    EXPECT_NE(after_stall.find(" 232"), std::string::npos) << after_stall;  // x of column 30
    t.resize(80, 25);
    t.drain(300ms, 10s);
    EXPECT_EQ(after_stall, t.screen().dump());
    t.write("q");
    EXPECT_EQ(t.exit_code(), 0);
}

// SIGTERM while the terminal reads nothing, with its buffer full: the program ends at once and
// the terminal, reading again, gets the restore as the last thing it reads.
TEST(FakeTerminal, SigtermWhileTheTerminalReadsNothingEndsAndRestores) {
    PtyProcess t({MOUSETEST_BINARY}, {});
    ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
    t.drain(200ms, 5s);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(repaint_unread(t)) << "repaint " << i;
    kill(t.pid(), SIGTERM);
    const int status = t.wait_exit_unread(5s);
    ASSERT_NE(status, -1) << "the program ended while the terminal read nothing";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    t.drain(300ms, 20s);
    const std::string& out = t.output();
    const std::size_t off = out.rfind(kMouseOff);
    ASSERT_NE(off, std::string::npos);
    EXPECT_NE(out.find(kLeftAlternateScreen, off), std::string::npos);
    EXPECT_EQ(out.find("\033[0;", off), std::string::npos) << "no frame after the restore";
    const termios now = t.attributes();
    EXPECT_EQ(now.c_lflag, t.initial_attributes().c_lflag);
    EXPECT_EQ(now.c_iflag, t.initial_attributes().c_iflag);
}

// A terminal that stopped reading until its buffer filled, then the program is ended by q,
// Ctrl+C or SIGTERM, and the terminal reads again: of the modes the program set, only the shown
// cursor is left, and nothing is left for the shell.
TEST(FakeTerminal, EveryModeOffWhateverTheTerminalStillHadToRead) {
    const struct {
        const char* name;
        const char* key;  // nullptr: SIGTERM
        int status;       // the wait status expected
    } endings[] = {{"q", "q", 0}, {"Ctrl+C", "\x03", SIGINT}, {"SIGTERM", nullptr, SIGTERM}};
    for (const auto& e : endings) {
        SCOPED_TRACE(e.name);
        PtyProcess t({MOUSETEST_BINARY}, {.held_open = true});
        ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
        t.drain(200ms, 5s);
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(repaint_unread(t)) << "repaint " << i;
        if (e.key != nullptr) t.write(e.key);
        else kill(t.pid(), SIGTERM);
        const int status = t.wait_exit_unread(10s);
        ASSERT_NE(status, -1) << "the program ended while the terminal read nothing";
        if (e.status == 0) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        else EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == e.status) << status;
        t.drain(300ms, 20s);
        EXPECT_EQ(testing_support::private_modes_left_set(t.output()), std::vector<int>{25});
        EXPECT_EQ(t.unread_input(), 0u);
    }
}

// A terminal that answers no query and sends clicks but no plain motion (qterminal 1.2.0): the
// exit line says why nothing followed the pointer. One plain motion, and nothing is said.
TEST(FakeTerminal, ATerminalThatSendsNoMotionIsNamedAtExit) {
    const std::string line =
        "mousetest: the terminal sent no motion without a button held; tests that follow the pointer need a "
        "terminal that does (see mousetest(1))\r\n";
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "plain motion came" : "only clicks");
        PtyProcess t({MOUSETEST_BINARY}, silent());
        ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
        if (moved) t.write("\033[<35;70;4M");
        t.write("\033[<0;70;3M\033[<0;70;3m");
        t.drain(200ms, 5s);
        t.write("q");
        EXPECT_EQ(t.exit_code(), 0);
        const std::string& out = t.output();
        const std::size_t left = out.rfind(kLeftAlternateScreen);
        ASSERT_NE(left, std::string::npos);
        EXPECT_EQ(out.find(line, left) != std::string::npos, !moved) << out.substr(left);
    }
}

// Over a slow link the way out's DA1 is answered 250 ms late: the answer is taken, not typed
// at the shell.
TEST(FakeTerminal, ALateAnswerToTheWayOutsQueryIsTaken) {
    PtyProcess t({MOUSETEST_BINARY}, {.answers = PtyProcess::Answers::kNone, .held_open = true});
    ASSERT_TRUE(t.read_until(kQueries));
    t.write(kXtermAnswers);
    ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
    t.write("q");
    ASSERT_TRUE(t.read_until("\033[c"));
    t.wait_for([] { return false; }, 250ms);
    t.write("\033[?64;1;2;6;22c");
    EXPECT_EQ(t.exit_code(), 0);
    EXPECT_EQ(t.unread_input(), 0u) << "the answer reached the shell";
    EXPECT_EQ(testing_support::private_modes_left_set(t.output()), std::vector<int>{25});
}

// The program's underline cursor is drawn in the terminal's way of shaping it (terminfo's Ss,
// or DECSCUSR for a terminal that answers as xterm does), and the terminal's own shape comes
// back at exit before the cursor is shown. The entries are compiled here, with and without
// Ss and Se, so the premise does not rest on the terminal descriptions installed.
TEST(FakeTerminal, CursorShapeDrawnWhereTheTerminalCanAndGivenBackAtExit) {
    // The entry without a shape is written whole: tic keeps an extended capability that is
    // cancelled before a use= of an entry that has it.
    const testing_support::TempDir terminfo;
    const auto source = terminfo.write("entries.ti", R"(mt-shaped|xterm-256color with a cursor shape,
	Ss=\E[%p1%d q, Se=\E[2 q, use=xterm-256color,
mt-unshaped|an ANSI terminal without a cursor shape, am, cols#80, lines#24, colors#8,
	cup=\E[%i%p1%d;%p2%dH, clear=\E[H\E[2J, sgr0=\E[m, smcup=\E[?1049h, rmcup=\E[?1049l,
	civis=\E[?25l, cnorm=\E[?25h,
)");
    const std::string tic = "tic -x -o '" + terminfo.path().string() + "' '" + source.string() + "'";
    ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    const std::string in_private = "TERMINFO=" + terminfo.path().string();
    const struct {
        const char* name;
        const char* term;
        PtyProcess::Answers answers;
        const char* underline;  // nullptr: the cursor is not shaped
        const char* reset;
    } cases[] = {
        {"terminfo's Ss and Se", "TERM=mt-shaped", PtyProcess::Answers::kXterm, "\033[3 q", "\033[2 q"},
        {"no Ss, DECRQM answered", "TERM=mt-unshaped", PtyProcess::Answers::kXterm, "\033[3 q", "\033[0 q"},
        {"no Ss, no answers", "TERM=mt-unshaped", PtyProcess::Answers::kNone, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProcess t({"env", in_private, c.term, MOUSETEST_BINARY}, {.answers = c.answers});
        ASSERT_TRUE(t.read_until("\033[?1003h"));
        t.write("q");
        EXPECT_EQ(t.exit_code(), 0);
        const std::string& out = t.output();
        const std::size_t left = out.rfind(kLeftAlternateScreen);
        ASSERT_NE(left, std::string::npos);
        if (c.underline == nullptr) {
            EXPECT_EQ(find_cursor_shape(out), std::string::npos) << "the cursor is never shaped";
            continue;
        }
        const std::size_t shaped = out.find(c.underline);
        EXPECT_NE(shaped, std::string::npos) << "the underline of the last screen";
        const std::size_t reset = out.rfind(c.reset, left);
        EXPECT_NE(reset, std::string::npos);
        EXPECT_LT(shaped, reset);
        EXPECT_EQ(find_cursor_shape(out, reset + 1), std::string::npos) << "nothing shapes it after the reset";
    }
}

// A recording into a FIFO whose reader takes nothing, takes 480 bytes a second, or goes away:
// q or SIGTERM still ends the program about a second later, with the terminal given back and
// the number of reports not written on standard error; a reader gone is no SIGPIPE.
enum class FifoReader { kTakesNothing, kSlow, kLeaves };
struct FifoCase {
    FifoReader reader;
    bool by_signal;
};

class RecordingIntoAFifo : public testing::TestWithParam<FifoCase> {};

TEST_P(RecordingIntoAFifo, NeverHoldsTheWayOut) {
    const testing_support::TempDir dir;
    const std::string path = (dir.path() / "mouse.rec").string();
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::atomic<bool> stop{false};
    std::thread slow;
    if (GetParam().reader == FifoReader::kSlow) {
        slow = std::thread([&stop, reader] {
            char buf[48];
            while (!stop) {
                [[maybe_unused]] const ssize_t n = read(reader, buf, sizeof buf);
                poll(nullptr, 0, 100);
            }
        });
    }
    {
        PtyProcess t({MOUSETEST_BINARY, "--record", path}, {});
        ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
        // 6,000 reports of motion across: far more records than a pipe holds.
        std::string motion;
        for (int i = 0; i < 6000; ++i) motion += "\033[<35;" + std::to_string(10 + i % 2) + ";10M";
        ASSERT_TRUE(t.write(motion));
        t.drain(300ms, 10s);
        if (GetParam().reader == FifoReader::kLeaves) {
            close(reader);
            reader = -1;
        }
        const auto asked = std::chrono::steady_clock::now();
        if (GetParam().by_signal) kill(t.pid(), SIGTERM);
        else t.write("q");
        const int status = t.wait_exit(10s);
        const auto took = std::chrono::steady_clock::now() - asked;
        ASSERT_NE(status, -1);
        EXPECT_LT(took, 3s);
        if (GetParam().by_signal) EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        const std::string& out = t.output();
        const std::size_t left = out.rfind(kLeftAlternateScreen);
        ASSERT_NE(left, std::string::npos);
        const std::string why =
            GetParam().reader == FifoReader::kLeaves ? "its reader went away" : "its reader did not take them";
        const std::size_t said = out.find("mousetest: the recording " + path + " is incomplete, ", left);
        EXPECT_NE(said, std::string::npos) << out.substr(left);
        EXPECT_NE(out.find(" reports were not written: " + why + "\r\n", left), std::string::npos) << out.substr(left);
    }
    stop = true;
    if (slow.joinable()) slow.join();
    if (reader >= 0) close(reader);
}

INSTANTIATE_TEST_SUITE_P(Readers, RecordingIntoAFifo,
                         testing::Values(FifoCase{FifoReader::kTakesNothing, false},
                                         FifoCase{FifoReader::kTakesNothing, true},
                                         FifoCase{FifoReader::kSlow, false}, FifoCase{FifoReader::kSlow, true},
                                         FifoCase{FifoReader::kLeaves, false}, FifoCase{FifoReader::kLeaves, true}),
                         [](const testing::TestParamInfo<FifoCase>& p) {
                             const char* reader = p.param.reader == FifoReader::kTakesNothing ? "TakesNothing"
                                                  : p.param.reader == FifoReader::kSlow       ? "Slow"
                                                                                              : "Leaves";
                             return std::string(reader) + (p.param.by_signal ? "Sigterm" : "Q");
                         });

// A tap on "Reset" and the motion onto "Exit" after it, in one write: the tap acts where it
// was made, so Reset runs and the program goes on until q.
TEST(FakeTerminal, ATapThenMotionInOneReadActsWhereTheTapWas) {
    PtyProcess t({MOUSETEST_BINARY}, {});
    ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
    t.write("\033[<0;14;3M\033[<0;14;3m\033[<35;40;18M");
    EXPECT_TRUE(t.wait_for([&] { return t.screen().dump().find("Initial MOUSE Driver") != std::string::npos; }, 10s))
        << t.screen().dump();
    EXPECT_EQ(t.wait_exit(1500ms), -1) << "Exit was never clicked";
    t.write("q");
    EXPECT_EQ(t.exit_code(), 0);
}

// Keys typed ahead in one write, or during the splash, ending in q: q quits without any
// further input.
struct TypedAhead {
    int keys_before_q;
    bool during_splash;
};

class KeysTypedAhead : public testing::TestWithParam<TypedAhead> {};

TEST_P(KeysTypedAhead, QuitWithoutFurtherInput) {
    PtyProcess t({MOUSETEST_BINARY}, {});
    const std::string keys = std::string(static_cast<std::size_t>(GetParam().keys_before_q), 'x') + "q";
    if (GetParam().during_splash) {
        ASSERT_TRUE(splash_up(t)) << t.screen().dump();
    } else {
        ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
    }
    t.write(keys);
    const int status = t.wait_exit(GetParam().during_splash ? 6s : 3s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

INSTANTIATE_TEST_SUITE_P(Counts, KeysTypedAhead,
                         testing::Values(TypedAhead{5, false}, TypedAhead{8, false}, TypedAhead{14, false},
                                         TypedAhead{30, false}, TypedAhead{6, true}, TypedAhead{10, true}),
                         [](const testing::TestParamInfo<TypedAhead>& p) {
                             return std::to_string(p.param.keys_before_q) +
                                    (p.param.during_splash ? "DuringTheSplash" : "OnTheMainScreen");
                         });
