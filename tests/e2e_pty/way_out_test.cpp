// Every ending of mousetest takes the same way out: with a wheel step seen first and a log and
// a recording on, each one says what else was seen, ends the log with its exit status, leaves
// the recording whole, gives the terminal back and ends with the status a shell shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/captured_run.h"
#include "support/exit_click.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/terminal_bytes.h"

namespace {

using namespace std::chrono_literals;
using testing_support::PtyProcess;

using testing_support::slurp;

enum class How { kQ, kExit, kEndOfInput, kHangUp, kCtrlC, kSignal };

struct Ending {
    const char* name;
    How how;
    int signal;  // sent (kSignal), or the one the ending is (0: a normal exit)
    // SIGHUP blocked until the program unblocks it: the kernel sends it to the session only
    // after the terminal's reads fail, and on a loaded machine the program can see the
    // terminal go before the signal comes.
    bool hangup_late = false;
};

}  // namespace

TEST(WayOut, EveryEndingSaysItAllAndEndsAsAShellExpects) {
    const Ending endings[] = {
        {"q", How::kQ, 0},
        {"Exit", How::kExit, 0},
        {"end of input", How::kEndOfInput, 0},
        {"hang-up", How::kHangUp, SIGHUP},
        {"hang-up, its signal late", How::kHangUp, SIGHUP, true},
        {"Ctrl+C", How::kCtrlC, SIGINT},
        {"SIGTERM", How::kSignal, SIGTERM},
        {"SIGINT", How::kSignal, SIGINT},
        {"SIGQUIT", How::kSignal, SIGQUIT},
    };
    for (const Ending& e : endings) {
        SCOPED_TRACE(e.name);
        const testing_support::TempDir dir;
        const std::string log = (dir.path() / "mouse.log").string();
        const std::string rec = (dir.path() / "mouse.rec").string();
        const std::string err = (dir.path() / "stderr").string();
        // Standard error to a file: the terminal of a hang-up is gone when the lines are said.
        const bool ignore_hangup = e.how == How::kEndOfInput;
        PtyProcess t(
            [&] {
                const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || dup2(fd, STDERR_FILENO) < 0) _exit(126);
                const rlimit no_core{0, 0};
                setrlimit(RLIMIT_CORE, &no_core);
                // Without SIGHUP the closed terminal is only the end of the input.
                if (ignore_hangup) signal(SIGHUP, SIG_IGN);
                if (e.hangup_late) {
                    sigset_t hangup;
                    sigemptyset(&hangup);
                    sigaddset(&hangup, SIGHUP);
                    sigprocmask(SIG_BLOCK, &hangup, nullptr);
                }
                setenv("TERM", "xterm-256color", 1);
                setenv("LANG", "C.UTF-8", 1);
                for (const char* name : {"LC_ALL", "LC_CTYPE", "TMUX", "COLORTERM", "NO_COLOR"}) unsetenv(name);
                execl(MOUSETEST_BINARY, MOUSETEST_BINARY, "--log", log.c_str(), "--record", rec.c_str(),
                      static_cast<char*>(nullptr));
                _exit(127);
            },
            {.held_open = true});
        ASSERT_TRUE(t.wait_for([&] { return t.screen().dump().find("Exit") != std::string::npos; }, 15s))
            << t.screen().dump();
        // One wheel step, read by the program before it is ended.
        t.write("\033[<64;10;10M");
        ASSERT_TRUE(t.wait_for([&] { return slurp(log).find("input: \\e[<64;10;10M") != std::string::npos; }, 10s));
        switch (e.how) {
            case How::kQ: t.write("q"); break;
            case How::kExit:
                ASSERT_TRUE(testing_support::press_exit_until_da1(t)) << t.screen().dump();
                t.write("\033[<0;40;18m");
                break;
            case How::kEndOfInput:
            case How::kHangUp: t.hang_up(); break;
            case How::kCtrlC: t.write("\x03"); break;
            case How::kSignal: kill(t.pid(), e.signal); break;
        }
        const int status = t.wait_exit(10s);
        ASSERT_NE(status, -1) << "the program did not end";
        if (e.signal == 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == e.signal) << "wait status " << status;
        }
        const int shown = e.signal == 0 ? 0 : 128 + e.signal;
        const std::string said = slurp(err);
        EXPECT_NE(said.find("mousetest: also seen: wheel 1 up\n"), std::string::npos) << said;
        const std::string logged = slurp(log);
        const std::string last = "exit status " + std::to_string(shown) + "\n";
        EXPECT_TRUE(logged.size() >= last.size() && logged.compare(logged.size() - last.size(), last.size(), last) == 0)
            << logged.substr(logged.size() > 300 ? logged.size() - 300 : 0);
        // The recording is whole records, the wheel step among them.
        const std::string records = slurp(rec);
        EXPECT_EQ(records.size() % sizeof(input_event), 0u);
        bool wheel = false;
        for (std::size_t at = 0; at + sizeof(input_event) <= records.size(); at += sizeof(input_event)) {
            input_event ev{};
            std::memcpy(&ev, records.data() + at, sizeof ev);
            wheel = wheel || (ev.type == EV_REL && ev.code == REL_WHEEL && ev.value == 1);
        }
        EXPECT_TRUE(wheel) << records.size() << " bytes recorded";
        if (e.how == How::kEndOfInput || e.how == How::kHangUp) continue;  // no terminal to look at
        EXPECT_EQ(testing_support::private_modes_left_set(t.output()), std::vector<int>{25});
        EXPECT_NE(t.output().rfind(testing_support::kLeftAlternateScreen), std::string::npos);
        const termios now = t.attributes();
        EXPECT_EQ(now.c_lflag, t.initial_attributes().c_lflag);
        EXPECT_EQ(now.c_iflag, t.initial_attributes().c_iflag);
        EXPECT_EQ(t.unread_input(), 0u);
    }
}

// A log into a FIFO whose reader leaves or stops reading, into a FIFO nobody reads, or onto a
// full device: never a hang or a death by SIGPIPE. The program runs on, q ends it with status
// 0 and one line says where the log stopped and why; a FIFO with no reader is refused at start.
TEST(WayOut, ALogThatCannotBeWrittenNeverHoldsOrStopsTheProgram) {
    enum class Log { kReaderLeaves, kReaderStalls, kNoReader, kFull };
    const struct {
        const char* name;
        Log log;
        const char* said;  // on the terminal after the restore
    } cases[] = {
        {"reader leaves", Log::kReaderLeaves, " s: its reader went away\r\n"},
        {"reader stalls", Log::kReaderStalls, " s: its reader did not take it\r\n"},
        {"no reader", Log::kNoReader, ": a FIFO with no reader (start the reader first)\r\n"},
        {"/dev/full", Log::kFull, " s: No space left on device\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing_support::TempDir dir;
        std::string path = (dir.path() / "mouse.log").string();
        int reader = -1;
        if (c.log == Log::kFull) {
            path = "/dev/full";
        } else {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            if (c.log != Log::kNoReader) reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
        PtyProcess t({MOUSETEST_BINARY, "--log", path}, {});
        if (c.log == Log::kNoReader) {
            EXPECT_EQ(t.exit_code(10s), 1);
            EXPECT_NE(t.output().find("mousetest: cannot write the log " + path + c.said), std::string::npos)
                << t.output();
            continue;
        }
        ASSERT_TRUE(t.wait_for([&] { return t.screen().dump().find("Exit") != std::string::npos; }, 15s))
            << t.screen().dump();
        if (c.log == Log::kReaderLeaves) {
            close(reader);
            reader = -1;
        }
        // Far more log than a pipe and the log's backlog hold, for a reader that takes nothing.
        std::string motion;
        for (int i = 0; i < (c.log == Log::kReaderStalls ? 20000 : 10); ++i)
            motion += "\033[<35;" + std::to_string(10 + i % 2) + ";10M";
        ASSERT_TRUE(t.write(motion));
        t.drain(300ms, 20s);
        t.write("q");
        const int status = t.wait_exit(10s);
        ASSERT_NE(status, -1) << "the program did not end";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        const std::string& out = t.output();
        const std::size_t left = out.rfind(testing_support::kLeftAlternateScreen);
        ASSERT_NE(left, std::string::npos);
        const std::size_t line = out.find("mousetest: the log stopped at ", left);
        EXPECT_NE(line, std::string::npos) << out.substr(left);
        EXPECT_NE(out.find(c.said, line), std::string::npos) << out.substr(left);
        if (reader >= 0) close(reader);
    }
}

// The files a user could lose: a refused start leaves the recording's file as it was (and
// makes none), one file named for two jobs is a usage error, a terminal is no recording.
TEST(WayOut, NoFileOfTheUsersIsLost) {
    const testing_support::TempDir dir;
    const std::string kept = (dir.path() / "kept.rec").string();
    const std::string fresh = (dir.path() / "fresh.rec").string();
    const std::string link = (dir.path() / "link.rec").string();
    std::ofstream(kept, std::ios::binary) << "precious";
    ASSERT_EQ(symlink(kept.c_str(), link.c_str()), 0);
    const std::string bin = MOUSETEST_BINARY;
    {
        SCOPED_TRACE("no terminal");
        EXPECT_EQ(testing_support::run_captured(bin + " --record " + kept).status, 1);
        EXPECT_EQ(slurp(kept), "precious");
        EXPECT_EQ(testing_support::run_captured(bin + " --record " + fresh).status, 1);
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
    const struct {
        std::string args;
        std::string said;
    } twice[] = {
        {"--mouse " + kept + " --record " + kept, "--mouse and --record name the same file: " + kept},
        {"--mouse " + kept + " --log " + kept, "--mouse and --log name the same file: " + kept},
        {"--record " + kept + " --log " + kept, "--record and --log name the same file: " + kept},
        {"--mouse " + kept + " --record " + link, "--mouse and --record name the same file: " + link},
    };
    for (const auto& c : twice) {
        SCOPED_TRACE(c.args);
        const testing_support::Outcome o = testing_support::run_captured(bin + " " + c.args);
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind("mousetest: " + c.said + "\n", 0), 0u) << o.err;
        EXPECT_EQ(slurp(kept), "precious");
    }
    {
        SCOPED_TRACE("a FIFO nobody reads");
        const std::string fifo = (dir.path() / "fifo.rec").string();
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const testing_support::Outcome o = testing_support::run_captured(bin + " --record " + fifo);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "mousetest: cannot create the recording " + fifo +
                             ": a FIFO with no reader (start the reader first)\n");
    }
    {
        SCOPED_TRACE("the terminal as the recording");
        PtyProcess t({MOUSETEST_BINARY, "--record", "/dev/tty"}, {});
        EXPECT_EQ(t.exit_code(10s), 1);
        EXPECT_EQ(t.output(), "mousetest: the recording /dev/tty is a terminal: name a file\r\n");
    }
}

// A recording on a disk that fills: the file ends on a whole record, the program says how many
// reports were not written, and the analysis reads what was.
TEST(WayOut, ARecordingOnAFullDiskEndsOnAWholeRecord) {
    const testing_support::TempDir dir;
    // Two pages: a write stops 8192 bytes in, inside a 24-byte record.
    if (mount("tmpfs", dir.path().c_str(), "tmpfs", 0, "size=8k") != 0) {
        if (std::getenv("MOUSETEST_E2E_REQUIRED") != nullptr) FAIL() << "cannot mount a small tmpfs";
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    const std::string rec = (dir.path() / "mouse.rec").string();
    {
        PtyProcess t({MOUSETEST_BINARY, "--record", rec}, {});
        ASSERT_TRUE(t.wait_for([&] { return t.screen().dump().find("Exit") != std::string::npos; }, 15s));
        std::string motion;
        for (int i = 0; i < 2000; ++i) motion += "\033[<35;" + std::to_string(10 + i % 2) + ";10M";
        ASSERT_TRUE(t.write(motion));
        t.drain(300ms, 20s);
        t.write("q");
        EXPECT_EQ(t.exit_code(10s), 1);
        EXPECT_NE(t.output().find(" reports were not written: No space left on device"), std::string::npos)
            << t.output().substr(t.output().rfind(testing_support::kLeftAlternateScreen));
    }
    const std::uintmax_t size = std::filesystem::file_size(rec);
    EXPECT_GT(size, 0u);
    EXPECT_EQ(size % sizeof(input_event), 0u) << size;
    const testing_support::Outcome o = testing_support::run_captured(std::string(MOUSETEST_BINARY) + " --analyze " + rec);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    umount2(dir.path().c_str(), MNT_DETACH);
}

// A name holding ESC and TAB (terminal escape injection) is shown escaped in every message and
// in the text report; the JSON report escapes it as JSON does.
TEST(WayOut, ControlBytesInANameAreShownEscaped) {
    const testing_support::TempDir dir;
    const std::string name = "a\tb\033[31mred.rec";
    input_event ev[2]{};
    ev[0].type = EV_REL;
    ev[0].code = REL_X;
    ev[0].value = 3;
    ev[1].type = EV_SYN;
    const std::string cut = std::string(reinterpret_cast<const char*>(ev), sizeof ev) + "12345";
    const std::string path = dir.write(name, cut).string();
    const std::string quoted = "'" + path + "'";
    const std::string missing = "'" + (dir.path() / "none" / name).string() + "'";
    const std::string bin = MOUSETEST_BINARY;
    for (const std::string& args : {"--analyze " + quoted, "--analyze " + quoted + " --json",
                                    "--mouse " + quoted + " --record " + quoted, "--record " + missing,
                                    "--log " + missing, quoted}) {
        SCOPED_TRACE(args);
        const testing_support::Outcome o = testing_support::run_captured(bin + " " + args);
        const std::string said = o.out + o.err;
        EXPECT_NE(o.status, -1);
        EXPECT_NE(said.find("a\\tb\\e[31mred.rec"), std::string::npos) << said;
        for (const char c : said)
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n') << "a raw control byte in: " << said;
    }
}
