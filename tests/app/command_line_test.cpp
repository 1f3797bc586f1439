// The command line of the built binary: help and version without a terminal (and with
// status 1 where they cannot be written), wrong lines with status 2, a recording that cannot be made with status 1, and a recording of the
// terminal's mouse made by the real program.
#include <gtest/gtest.h>

#include <linux/input.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/captured_run.h"
#include "support/temp_dir.h"
#include "support/tmux_session.h"

namespace {

using testing_support::Outcome;
using testing_support::slurp;

// Runs the binary with the arguments (shell words) and no terminal at all.
Outcome run(const std::string& args) {
    return testing_support::run_captured(std::string(MOUSETEST_BINARY) + " " + args);
}

TEST(CommandLine, HelpAndVersionNeedNoTerminal) {
    const Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: mousetest [OPTION]...\n", 0), 0u) << help.out;
    for (const char* option : {"--mouse SOURCE", "--record FILE", "--list", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");

    const Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "mousetest " MOUSETEST_VERSION "\n");
}

// Help and version that cannot be written (a full disk, standard output closed) fail with
// the reason.
TEST(CommandLine, HelpAndVersionThatCannotBeWrittenSayWhyWithStatus1) {
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"--help >/dev/full", "No space left on device"},
        {"--version >/dev/full", "No space left on device"},
        {"--help >&-", "Bad file descriptor"},
        {"--version >&-", "Bad file descriptor"},
    };
    for (const auto& c : cases) {
        testing_support::TempDir dir;
        const auto err = dir.path() / "err";
        const std::string command = std::string(MOUSETEST_BINARY) + " " + c.args + " 2>" + err.string();
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << c.args;
        EXPECT_EQ(slurp(err), std::string("mousetest: cannot write to standard output: ") + c.reason + "\n")
            << c.args;
    }
}

TEST(CommandLine, AWrongLineIsOneLineAndTheUsageOnStandardErrorWithStatus2) {
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--bogus", "mousetest: unknown option '--bogus'\n"},
        {"--bogus=1", "mousetest: unknown option '--bogus'\n"},
        {"--help=1", "mousetest: option '--help' takes no value\n"},
        {"--vers=yes", "mousetest: option '--version' takes no value\n"},
        {"-x", "mousetest: unknown option '-x'\n"},
        {"--mouse", "mousetest: option '--mouse' needs a value\n"},
        {"--help --record", "mousetest: option '--record' needs a value\n"},
        {"-r", "mousetest: option '-r' needs a value\n"},
        {"extra", "mousetest: unexpected argument 'extra'\n"},
        // Options that would do nothing together.
        {"--analyze x --log y", "mousetest: --log cannot go with --analyze\n"},
        {"--chatter-ms 30", "mousetest: --chatter-ms goes with --diagnose or --analyze FILE\n"},
        {"--chatter-ms 30 --mouse x", "mousetest: --chatter-ms goes with --diagnose or --analyze FILE\n"},
        {"--list --diagnose", "mousetest: --list goes alone (or with --json)\n"},
        {"--list --mouse evdev", "mousetest: --list goes alone (or with --json)\n"},
        {"--list --log x", "mousetest: --list goes alone (or with --json)\n"},
        // One recording is one device.
        {"--diagnose --mouse all --record x.rec", "mousetest: --record takes one mouse, not several\n"},
        {"--diagnose -m event1 -m event2 -r x.rec", "mousetest: --record takes one mouse, not several\n"},
        {"--mouse all", "mousetest: several mice go with --diagnose only\n"},
        {"--mouse a --mouse b", "mousetest: several mice go with --diagnose only\n"},
        {"--diagnose --mouse all --mouse b", "mousetest: --mouse all takes every mouse: name no other\n"},
    };
    for (const auto& c : cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 2) << c.args;
        EXPECT_EQ(o.out, "") << c.args;
        EXPECT_EQ(o.err.rfind(c.message, 0), 0u) << c.args << ": " << o.err;
        EXPECT_NE(o.err.find("Usage: mousetest"), std::string::npos) << c.args;
    }
}

TEST(CommandLine, ARecordingThatCannotBeCreatedIsAStartUpFailureWithTheReason) {
    const Outcome o = run("--record /nonexistent-dir/mouse.rec");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "mousetest: cannot create the recording /nonexistent-dir/mouse.rec: "
                     "No such file or directory\n");
}

class RecordedByTheProgram : public testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::have_tmux())
            GTEST_SKIP() << "tmux is not installed: the end-to-end tests did not run";
    }
};

std::vector<input_event> records_of(const std::string& bytes) {
    std::vector<input_event> r(bytes.size() / sizeof(input_event));
    std::memcpy(r.data(), bytes.data(), r.size() * sizeof(input_event));
    return r;
}

// The terminal's reports as the driver got them, from the file of a real run that a signal
// or a q ended: written out in both cases.
TEST_F(RecordedByTheProgram, TheTerminalsMouseEndedByQOrByASignal) {
    for (const bool by_signal : {false, true}) {
        testing_support::TempDir dir;
        const auto file = dir.path() / "mouse.rec";
        testing_support::TmuxSession s(std::string(MOUSETEST_BINARY) + " --record " + file.string() +
                                       "; echo status=$?; exec sleep 600");
        ASSERT_TRUE(testing_support::eventually([&] { return s.shows("X    0  TO  632"); }));
        // SGR reports: the pointer on cell (41, 13), 23 cells right and 1 down into the
        // position panel, the left button pressed there and released.
        s.send("\033[<35;41;13M\033[<35;64;14M\033[<0;64;14M\033[<0;64;14m");
        ASSERT_TRUE(testing_support::eventually([&] { return s.shows("X  504  Y  104"); }));
        if (by_signal) {
            // The pane's shell runs the program as its child.
            std::ifstream children("/proc/" + std::to_string(s.pid()) + "/task/" +
                                   std::to_string(s.pid()) + "/children");
            long program = 0;
            children >> program;
            ASSERT_GT(program, 0);
            ::kill(static_cast<pid_t>(program), SIGHUP);
        }
        else s.send("q");
        ASSERT_TRUE(testing_support::eventually([&] { return s.shows(by_signal ? "status=129" : "status=0"); }));

        const auto r = records_of(slurp(file));
        ASSERT_GE(r.size(), 1u) << (by_signal ? "signal" : "q");
        std::string frames;  // one letter a record: x, y, L(eft) down/up, S(YN)
        for (const auto& ev : r) {
            if (ev.type == EV_SYN) frames += "S ";
            if (ev.type == EV_REL) frames += (ev.code == REL_X ? "x" : "y") + std::to_string(ev.value) + " ";
            if (ev.type == EV_KEY) frames += (ev.code == BTN_LEFT ? "L" : "?") + std::to_string(ev.value) + " ";
        }
        // The start; the first report places the cursor; 23 cells across is 184 mickeys,
        // one down 16; the press and the release.
        EXPECT_EQ(frames, "S S x184 y16 S L1 S L0 S ") << (by_signal ? "signal" : "q");
        for (std::size_t i = 1; i < r.size(); ++i) {
            const auto t = [](const input_event& e) { return e.input_event_sec * 1'000'000LL + e.input_event_usec; };
            EXPECT_LE(t(r[i - 1]), t(r[i])) << "timestamps go forward";
        }
    }
}

// What the driver does not show still arrives: the terminal's wheel and side button go into
// the recording as a device's records and are told in one line at exit.
TEST_F(RecordedByTheProgram, TheWheelAndASideButtonAreRecordedAndToldAtExit) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "mouse.rec";
    testing_support::TmuxSession s(std::string(MOUSETEST_BINARY) + " --record " + file.string() +
                                   "; echo status=$?; exec sleep 600");
    ASSERT_TRUE(testing_support::eventually([&] { return s.shows("X    0  TO  632"); }));
    // Two steps up (one with Ctrl), one down, button 8 pressed and released, then a left click.
    s.send("\033[<64;41;13M\033[<80;41;13M\033[<65;41;13M\033[<128;41;13M\033[<128;41;13m"
           "\033[<35;64;14M\033[<0;64;14M\033[<0;64;14m");
    ASSERT_TRUE(testing_support::eventually([&] { return s.shows("X  504  Y  104"); }));
    s.send("q");
    ASSERT_TRUE(testing_support::eventually([&] { return s.shows("status=0"); }));
    EXPECT_TRUE(s.shows("mousetest: also seen: wheel 2 up 1 down, side button 1 press"));

    std::string frames;  // one word a record
    for (const auto& ev : records_of(slurp(file))) {
        if (ev.type == EV_SYN) frames += "S ";
        if (ev.type == EV_REL) frames += std::to_string(ev.code) + ":" + std::to_string(ev.value) + " ";
        if (ev.type == EV_KEY) frames += (ev.code == BTN_LEFT ? "L" : ev.code == BTN_SIDE ? "side" : "?") +
                                         std::to_string(ev.value) + " ";
    }
    const std::string up = std::to_string(REL_WHEEL) + ":1 " + std::to_string(REL_WHEEL_HI_RES) + ":120 S ";
    const std::string down = std::to_string(REL_WHEEL) + ":-1 " + std::to_string(REL_WHEEL_HI_RES) + ":-120 S ";
    // The start; the wheel; the side button; the first pointer report only places the cursor.
    EXPECT_EQ(frames, "S " + up + up + down + "side1 S side0 S S L1 S L0 S ");
}

}  // namespace
