// mousetest in a pseudo-terminal played by the test, at the corners real terminals showed:
// Ctrl+C from every screen, a multiplexer's late forwards on the way out, synchronized output,
// and the diagnostic log.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "support/exit_click.h"
#include "support/pty_process.h"
#include "support/synchronized_output_answers.h"
#include "support/terminal_bytes.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_support::PtyProcess;

constexpr const char* kQueries = testing_support::kStartupQueries;
using testing_support::kLeftAlternateScreen;
constexpr const char* kMouseOn = "\033[?1003h\033[?1006h";
constexpr const char* kMouseOff = "\033[?1006l\033[?1003l";

using testing_support::occurrences;

bool main_screen_up(PtyProcess& t) {
    return t.wait_for([&] { return t.screen().dump().find("Exit") != std::string::npos; }, 15s);
}

// The message area: rows 21-24 inside the frame.
std::string message_area(const PtyProcess& t) {
    std::string text;
    for (int row = 21; row <= 24; ++row) text += t.screen().text(2, row, 51) + "\n";
    return text;
}

// The pointer onto a cell, once the position panel shows it there, then a click.
void click_at(PtyProcess& t, int col, int row) {
    t.write("\033[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M");
    char panel[32];
    std::snprintf(panel, sizeof panel, "X  %3d  Y  %3d", (col - 1) * 8, (row - 1) * 8);
    ASSERT_TRUE(t.wait_for([&] { return t.screen().text(61, 13, 14) == panel; }, 10s)) << t.screen().dump();
    t.write("\033[<0;" + std::to_string(col) + ";" + std::to_string(row) + "M");
    t.write("\033[<0;" + std::to_string(col) + ";" + std::to_string(row) + "m");
}

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Ctrl+C from a screen: the program ends as SIGINT ends it, the terminal given back.
void expect_ended_as_by_sigint(PtyProcess& t) {
    const int status = t.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
    const std::string& out = t.output();
    const std::size_t off = out.rfind(kMouseOff);
    ASSERT_NE(off, std::string::npos);
    EXPECT_NE(out.find(kLeftAlternateScreen, off), std::string::npos);
    const termios now = t.attributes();
    EXPECT_EQ(now.c_lflag, t.initial_attributes().c_lflag);
    EXPECT_EQ(now.c_iflag, t.initial_attributes().c_iflag);
}

struct Screen {
    const char* name;
    int col, row;  // the menu entry that opens it
};

class CtrlC : public ::testing::TestWithParam<Screen> {};

std::string screen_name(const ::testing::TestParamInfo<Screen>& param) { return param.param.name; }

// Every screen, the ones only the right button ends included (a terminal may keep that button
// for its own menu), is left with Ctrl+C.
TEST_P(CtrlC, LeavesAsSigintDoes) {
    PtyProcess t({MOUSETEST_BINARY}, {});
    ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
    const std::string before = message_area(t);
    click_at(t, GetParam().col, GetParam().row);
    ASSERT_TRUE(t.wait_for([&] { return message_area(t) != before; }, 10s)) << t.screen().dump();
    t.write("\x03");
    expect_ended_as_by_sigint(t);
}

INSTANTIATE_TEST_SUITE_P(Screens, CtrlC,
                         ::testing::Values(Screen{"DisableCursor", 10, 9}, Screen{"SetCursorPos", 10, 12},
                                           Screen{"SetXRange", 10, 15}, Screen{"SetYRange", 10, 18},
                                           Screen{"TextCursor", 40, 3}, Screen{"ReadBtnAndPos", 40, 6},
                                           Screen{"MovementPixel", 40, 9}, Screen{"ReportRate", 40, 12},
                                           Screen{"TrackingSpeed", 40, 15}),
                         screen_name);

TEST(CtrlCOutsideTheTests, LeavesTheSplashAndTheMainScreen) {
    {
        SCOPED_TRACE("the splash, before the terminal answered");
        PtyProcess t({MOUSETEST_BINARY}, {.answers = PtyProcess::Answers::kNone});
        ASSERT_TRUE(t.read_until(kQueries));
        t.write("\x03");
        const int status = t.wait_exit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "wait status " << status;
        EXPECT_NE(t.output().find(kLeftAlternateScreen), std::string::npos);
        EXPECT_EQ(t.attributes().c_lflag, t.initial_attributes().c_lflag);
    }
    {
        SCOPED_TRACE("the main screen");
        PtyProcess t({MOUSETEST_BINARY}, {});
        ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
        t.write("\x03");
        expect_ended_as_by_sigint(t);
    }
}

// GNU screen answers DA1 itself, at once, and forwards what the outer terminal sent later: the
// release of a click on Exit comes after the answer to the DA1 of the way out. It is read and
// discarded, not left to the shell. And the screen is erased in the default rendition before
// the alternate screen goes: screen ignores that by default and would keep the program's colours.
TEST(Multiplexer, TheLateReleaseIsDiscardedAndTheScreenErasedInTheDefaultRendition) {
    PtyProcess t({MOUSETEST_BINARY}, {.answers = PtyProcess::Answers::kNone, .held_open = true});
    ASSERT_TRUE(t.read_until(kQueries));
    t.write("\033[?1;2c");  // DA1 alone: no DECRQM answers
    ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
    ASSERT_TRUE(testing_support::press_exit_until_da1(t)) << t.screen().dump();
    t.write("\033[?1;2c");
    // The release follows once the program has read the answer.
    ASSERT_TRUE(t.wait_for([&] { return t.unread_input() == 0; }, 5s));
    t.write("\033[<0;40;18m");
    EXPECT_EQ(t.exit_code(), 0);
    EXPECT_EQ(t.unread_input(), 0u) << "the release reached the shell";
    const std::string& out = t.output();
    const std::size_t asked = out.rfind("\033[c");
    const std::size_t erased = out.find("\033[m\033[H\033[2J", asked);
    EXPECT_NE(erased, std::string::npos) << "the rendition reset, then the erase";
    EXPECT_LT(erased, out.find(kLeftAlternateScreen, asked));
}

// Mode 2026 is asked with the mouse modes; frames are wrapped in it only where the terminal
// said it knows it.
TEST(SynchronizedOutput, FramesWrappedOnlyWhereTheTerminalKnowsTheMode) {
    for (const auto& c : testing_support::kSynchronizedOutputAnswers) {
        SCOPED_TRACE(c.name);
        PtyProcess t({MOUSETEST_BINARY}, {.answers = PtyProcess::Answers::kNone});
        ASSERT_TRUE(t.read_until(kQueries));
        t.write("\033[?1000;2$y\033[?1003;2$y\033[?1006;2$y" + testing_support::synchronized_output_reply(c) +
                "\033[?62;22c");
        ASSERT_TRUE(t.read_until(kMouseOn));
        ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
        t.write("\033[<35;30;10M");
        ASSERT_TRUE(t.wait_for([&] { return t.screen().text(61, 13, 14).find("232") != std::string::npos; }, 10s))
            << t.screen().dump();
        t.write("q");
        EXPECT_EQ(t.exit_code(), 0);
        const std::string& out = t.output();
        const std::size_t begins = occurrences(out, "\033[?2026h");
        if (!c.wrapped) {
            EXPECT_EQ(begins, 0u);
            continue;
        }
        EXPECT_GE(begins, 3u) << "the splash, the main screen and the pointer's move";
        // From the first frame on, and no end without its begin (the restore adds none).
        EXPECT_LT(out.find("\033[?2026h"), out.find("MOUSE")) << "the splash is wrapped";
        EXPECT_EQ(occurrences(out, "\033[?2026l"), begins);
        // Each begin has its end before the next frame begins.
        for (std::size_t at = out.find("\033[?2026h"); at != std::string::npos; at = out.find("\033[?2026h", at + 1)) {
            const std::size_t end = out.find("\033[?2026l", at);
            ASSERT_NE(end, std::string::npos);
            EXPECT_LT(end, out.find("\033[?2026h", at + 1));
        }
        EXPECT_LT(out.rfind("\033[?2026l"), out.rfind(kLeftAlternateScreen));
    }
}

// The log of a session: the terminal's answers and the modes chosen, the input as it came, a
// lone ESC resolved as the Escape key by its timeout, a repaint after a resize, and the way out.
TEST(DiagnosticLog, HoldsTheAnswersATimeoutARepaintAndTheWayOut) {
    testing_support::TempDir dir;
    const std::filesystem::path log = dir.path() / "log";
    {
        PtyProcess t({"env", "MOUSETEST_LOG=" + log.string(), MOUSETEST_BINARY}, {});
        ASSERT_TRUE(main_screen_up(t)) << t.screen().dump();
        t.write("\033");
        ASSERT_TRUE(t.wait_for([&] { return slurp(log).find("timeout") != std::string::npos; }, 5s)) << slurp(log);
        t.resize(80, 25);
        ASSERT_TRUE(t.wait_for([&] { return slurp(log).find("repaint") != std::string::npos; }, 5s)) << slurp(log);
        t.write("q");
        EXPECT_EQ(t.exit_code(), 0);
        EXPECT_EQ(t.output().find("log opened"), std::string::npos) << "nothing of the log on the terminal";
    }
    const std::string text = slurp(log);
    for (const char* line : {"display: TERM=xterm-256color, 80 x 25 cells", "answer: mode 1003 reset",
                             "answer: device attributes", "chosen: tracking 1003, SGR reports",
                             "input: \\e[?1000;2$y", "timeout: keys 011b", "signal: SIGWINCH",
                             "repaint: the whole screen", "input: q", "way out: terminal given back",
                             "exit status 0"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
