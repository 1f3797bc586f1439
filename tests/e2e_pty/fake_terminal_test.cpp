// mousetest in a pseudo-terminal, with the test as the terminal: it answers (or not) the
// DECRQM and DA1 queries, and reads back what the program sends. Waits are bounded polls.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "support/pty_process.h"

namespace {

using namespace std::chrono_literals;
using testing_support::PtyProcess;

constexpr const char* kQueries = "\033[?1000$p\033[?1002$p\033[?1003$p\033[?1006$p\033[?1016$p\033[c";

PtyProcess::Options silent() { return {.answers = PtyProcess::Answers::kNone}; }

bool splash_up(PtyProcess& t) {
    return t.wait_for([&] { return t.screen().dump().find("MOUSE TEST PROGRAM") != std::string::npos; }, 10s);
}

}  // namespace

TEST(FakeTerminal, RefusedMouseReportingSaysMouseNotInstalledAfterRestoring) {
    PtyProcess t({MOUSETEST_BINARY}, silent());
    ASSERT_TRUE(t.read_until(kQueries));
    t.write("\033[?1000;0$y\033[?1002;0$y\033[?1003;0$y\033[?1006;2$y\033[?1016;0$y\033[?64;1;2;22c");
    const int status = t.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string& out = t.output();
    for (const char* mode : {"\033[?1000h", "\033[?1002h", "\033[?1003h"})
        EXPECT_EQ(out.find(mode), std::string::npos) << "no mouse mode is set";
    // Both lines come after the terminal has left the alternate screen (xterm's rmcup).
    const std::size_t left = out.rfind("\033[?1049l");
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
    const int status = t.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "q ends the program once the main screen is up";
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
        const int status = t.wait_exit();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.mouse_on != nullptr ? 0 : 1);
        EXPECT_EQ(t.output().find(c.not_set), std::string::npos);
    }
}

TEST(FakeTerminal, AWeakerMouseModeIsNamedOnStandardErrorAtExit) {
    PtyProcess t({MOUSETEST_BINARY}, silent());
    ASSERT_TRUE(t.read_until(kQueries));
    t.write("\033[?1000;2$y\033[?1002;2$y\033[?1003;0$y\033[?1006;2$y\033[?1016;0$y\033[?64;1;2;22c");
    ASSERT_TRUE(t.read_until("\033[?1002h\033[?1006h"));
    t.write("q");
    const int status = t.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string& out = t.output();
    const std::size_t left = out.rfind("\033[?1049l");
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
    const int status = t.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
