// The terminal host in a real pseudo-terminal, on a clock the test sets: the start-up query
// deadline and the ESC timeout are kept by that clock, and input is delivered as it is read,
// with no time passing at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/pollable_source.h"
#include "host/terminal/terminal_host.h"
#include "support/pty_process.h"

using host::terminal::TerminalHost;
using testing_support::PtyProcess;

namespace {

constexpr std::uint16_t kKeyA = 0x1E61, kKeyK = 0x256B, kKeyQ = 0x1071, kEscape = 0x011B;

// What the test and the host's process share: the clock, and what the host delivered.
struct Shared {
    std::atomic<std::uint64_t> clock_us{0};
    int key_count = 0;
    std::uint16_t keys[16] = {};
    std::uint64_t key_times_us[16] = {};
    int reports = 0;
    int reports_before_q = -1;
    int mickeys = 0;                // mickey reports, from a mouse source
    std::uint64_t source_now_us = 0;  // the time the host last gave the source
    std::atomic<bool> go{false};      // the test has done its part: the host may read on
    std::atomic<int> step{0};         // how far the host has got, for a test that waits on it
};

// A Shared in memory that stays shared across the fork.
class SharedMemory {
public:
    SharedMemory() {
        void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) std::abort();
        shared_ = new (p) Shared;
    }
    ~SharedMemory() { munmap(shared_, sizeof(Shared)); }
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    Shared* operator->() { return shared_; }
    Shared* get() { return shared_; }

private:
    Shared* shared_;
};

class SharedClock final : public machine::Clock {
public:
    explicit SharedClock(Shared* s) : s_(s) {}
    std::uint64_t now_us() override { return s_->clock_us.load(); }
    std::uint64_t time_of_day_at_origin_us() override { return 0; }

private:
    Shared* s_;
};

class RecordingSink final : public machine::InputSink {
public:
    explicit RecordingSink(Shared* s) : s_(s) {}
    void key_pressed(std::uint16_t keystroke) override {
        if (keystroke == kKeyQ && s_->reports_before_q < 0) s_->reports_before_q = s_->reports;
        if (s_->key_count < 16) {
            s_->key_times_us[s_->key_count] = s_->clock_us.load();
            s_->keys[s_->key_count++] = keystroke;
        }
    }
    void pointer_report(const machine::PointerReport&) override { ++s_->reports; }
    void mickey_report(int, int, std::uint8_t) override { ++s_->mickeys; }
    void input_closed() override {}
    bool has(std::uint16_t keystroke) const {
        for (int i = 0; i < s_->key_count; ++i)
            if (s_->keys[i] == keystroke) return true;
        return false;
    }

private:
    Shared* s_;
};

// A mouse source on a pipe the test writes: each byte is a report of one mickey. With a time
// given, a report is also due then, readable or not (as a recording's next frame is).
class PipeSource final : public host::PollableSource {
public:
    PipeSource(int fd, Shared* s, std::optional<std::uint64_t> due_us = std::nullopt)
        : fd_(fd), s_(s), due_us_(due_us) {}
    int fd() const override { return fd_; }
    void read_ready(machine::InputSink& sink, std::uint64_t now_us) override {
        s_->source_now_us = now_us;
        char bytes[64];
        const ssize_t n = ::read(fd_, bytes, sizeof bytes);
        for (ssize_t i = 0; i < n; ++i) sink.mickey_report(1, 0, 0);
        if (due_us_ && now_us >= *due_us_) {
            due_us_.reset();
            sink.mickey_report(0, 1, 0);
        }
    }
    std::optional<std::uint64_t> deadline_us() const override { return due_us_; }
    int mouse_buttons() const override { return 2; }

private:
    int fd_;
    Shared* s_;
    std::optional<std::uint64_t> due_us_;
};

// A non-blocking pipe: the read end for the source, the write end for the test.
struct Pipe {
    Pipe() {
        if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) std::abort();
    }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void write(const std::string& bytes) const {
        if (::write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    }
    int fds[2] = {-1, -1};
};

void as_xterm() {
    setenv("TERM", "xterm-256color", 1);
    for (const char* name : {"TMUX", "TMUX_PANE", "COLORTERM", "NO_COLOR"}) unsetenv(name);
}

// Reads and waits until sink has the keystroke; the clock does not move meanwhile.
void read_until_key(TerminalHost& host, SharedClock& clock, RecordingSink& sink, std::uint16_t keystroke) {
    for (int i = 0; i < 200 && !sink.has(keystroke); ++i) {
        host.wait(clock.now_us() + 1'000'000);
        host.read(sink);
    }
}

// What a test's child does with its host, its clock and its sink.
using HostBody = std::function<void(TerminalHost&, SharedClock&, RecordingSink&)>;

// Runs body in a process of its own on a pseudo-terminal taken as xterm, with a terminal host on
// the shared clock, and with a PipeSource on source_fd (unless -1) as its mouse.
PtyProcess host_in_pty(Shared* s, const HostBody& body, PtyProcess::Options options = {},
                       int source_fd = -1,
                       std::optional<std::uint64_t> source_due_us = std::nullopt) {
    return PtyProcess(
        [=] {
            as_xterm();
            SharedClock clock(s);
            PipeSource source(source_fd, s, source_due_us);
            TerminalHost host(source_fd >= 0 ? &source : nullptr, &clock);
            RecordingSink sink(s);
            body(host, clock, sink);
        },
        options);
}

std::vector<std::uint16_t> keys_of(Shared* s) {
    return {s->keys, s->keys + s->key_count};
}

// The queries go out at clock 0. An answer read while the clock says 999,999 us is used (here
// it leaves out SGR); once the clock says 1 s the host has given up and takes tracking with SGR.
// A key typed meanwhile comes through either way.
TEST(TerminalHost, TheStartUpQueriesWaitUntilTheDeadlineOnTheClock) {
    const std::string answer = "\x1b[?1000;2$y\x1b[?1003;2$y\x1b[?1006;0$y\x1b[?1016;0$y\x1b[?62;22c";
    for (const std::uint64_t clock_at_answer : {std::uint64_t{999'999}, std::uint64_t{1'000'000}}) {
        SCOPED_TRACE(clock_at_answer);
        const bool late = clock_at_answer >= TerminalHost::kQueryTimeoutUs;
        SharedMemory shared;
        Shared* s = shared.get();
        PtyProcess pty = host_in_pty(s,
                                     [](TerminalHost& host, SharedClock&, RecordingSink& sink) {
                                         if (host.mouse_buttons() != 3)
                                             _exit(2);  // decided: the answers, or the deadline
                                         host.read(sink);
                                     },
                                     {.answers = PtyProcess::Answers::kNone});
        ASSERT_TRUE(pty.read_until("\x1b[c")) << "no start-up queries";
        shared->clock_us = clock_at_answer;
        pty.write("a");
        if (late) {
            ASSERT_TRUE(pty.read_until("\x1b[?1003h")) << "the host did not give up";
        }
        pty.write(answer);
        EXPECT_EQ(pty.exit_code(), 0);
        EXPECT_NE(pty.output().find("\x1b[?1003h"), std::string::npos);
        EXPECT_EQ(pty.output().find("\x1b[?1006h") != std::string::npos, late);
        EXPECT_EQ(keys_of(s), std::vector<std::uint16_t>{kKeyA});
    }
}

// While the start-up answers are awaited, an answer cut by a 150 ms pause (a slow link) is
// one answer, not keys: here it refuses 1003, so 1002 is set. Afterwards Alt+[ typed resolves
// in 50 ms as before.
TEST(TerminalHost, AnAnswerCutByAPauseIsOneAnswerWhileAnswersAreAwaited) {
    using namespace std::chrono_literals;
    SharedMemory shared;
    Shared* s = shared.get();
    // Each step's bytes follow a key, so the key in the sink says they were read.
    PtyProcess pty = host_in_pty(
        s,
        [s](TerminalHost& host, SharedClock& clock, RecordingSink& sink) {
            const auto read_past = [&](std::uint16_t key, int step) {
                read_until_key(host, clock, sink, key);
                s->step = step;
                while (!s->go.exchange(false)) poll(nullptr, 0, 1);
            };
            read_past(kKeyA, 1);
            host.read(sink);  // the input quiet 150 ms after the cut
            s->step = 2;
            while (!s->go.exchange(false)) poll(nullptr, 0, 1);
            if (host.mouse_buttons() != 3) _exit(2);  // the rest of the answers decides
            read_past(kKeyK, 3);
            host.read(sink);  // 50 ms after ESC [
        },
        {.answers = PtyProcess::Answers::kNone});
    ASSERT_TRUE(pty.read_until("\x1b[c")) << "no start-up queries";
    pty.write("a\x1b[?1000;2$y\x1b[?10");
    ASSERT_TRUE(pty.wait_for([&] { return s->step == 1; }, 10s));
    s->clock_us = 150'000;
    s->go = true;
    ASSERT_TRUE(pty.wait_for([&] { return s->step == 2; }, 10s));
    EXPECT_EQ(s->key_count, 1) << "the cut answer became keys";
    pty.write("03;0$y\x1b[?1006;2$y\x1b[?1016;0$y\x1b[?62;22c");
    s->go = true;
    pty.write("k\x1b[");
    ASSERT_TRUE(pty.wait_for([&] { return s->step == 3; }, 10s));
    s->clock_us = 200'000;
    s->go = true;
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_NE(pty.output().find("\x1b[?1002h"), std::string::npos) << "1003 was refused";
    EXPECT_EQ(pty.output().find("\x1b[?1003h"), std::string::npos);
    ASSERT_EQ(s->key_count, 3) << "a, k and Alt+[";
    EXPECT_EQ(s->key_times_us[2], 200'000u) << "Alt+[ at the 50 ms timeout";
}

// A lone ESC read at clock 0 is the Escape key once the clock reaches the timeout, not before.
TEST(TerminalHost, ALoneEscIsTheEscapeKeyAtTheTimeoutOnTheClock) {
    SharedMemory shared;
    Shared* s = shared.get();
    PtyProcess pty =
        host_in_pty(s, [s](TerminalHost& host, SharedClock& clock, RecordingSink& sink) {
            host.mouse_buttons();  // the mouse reporting on
            read_until_key(host, clock, sink, kKeyK);
            host.wait(clock.now_us() + 1'000'000);  // no longer than the ESC's deadline
            host.read(sink);
            s->clock_us = host::terminal::InputDecoder::kEscTimeoutUs - 1;
            host.read(sink);
            s->clock_us = host::terminal::InputDecoder::kEscTimeoutUs;
            host.read(sink);
        });
    ASSERT_TRUE(pty.read_until("\x1b[?1003h"));
    pty.write("k\x1b");
    EXPECT_EQ(pty.exit_code(), 0);
    ASSERT_EQ(keys_of(s), (std::vector<std::uint16_t>{kKeyK, kEscape}));
    EXPECT_EQ(s->key_times_us[0], 0u);
    EXPECT_EQ(s->key_times_us[1], host::terminal::InputDecoder::kEscTimeoutUs);
}

// A thousand quick clicks and then q, on a clock that never moves: every report and the key
// are delivered as they are read, the key behind all 2,000 reports.
TEST(TerminalHost, AThousandClicksThenAKeyArriveWithNoTimePassing) {
    SharedMemory shared;
    Shared* s = shared.get();
    PtyProcess pty =
        host_in_pty(s, [](TerminalHost& host, SharedClock& clock, RecordingSink& sink) {
            host.mouse_buttons();  // the mouse reporting on
            read_until_key(host, clock, sink, kKeyQ);
        });
    ASSERT_TRUE(pty.read_until("\x1b[?1003h"));
    std::string clicks;
    for (int i = 0; i < 1000; ++i) clicks += "\x1b[<0;10;5M\x1b[<0;10;5m";
    pty.write(clicks + "q");
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_EQ(s->reports_before_q, 2000);
    EXPECT_EQ(s->reports, 2000);
}

// A mouse report cut in two, the host stalled between its reads for twice the ESC timeout on
// the clock: the rest, waiting when the host reads again, continues the report. Only a read
// that finds the terminal empty past the timeout makes the first part keys.
TEST(TerminalHost, AReportCutAcrossAStallIsOneReportUnlessTheInputStayedQuiet) {
    for (const bool quiet_read : {false, true}) {
        SCOPED_TRACE(quiet_read);
        SharedMemory shared;
        Shared* s = shared.get();
        PtyProcess pty = host_in_pty(s, [s, quiet_read](TerminalHost& host, SharedClock& clock, RecordingSink& sink) {
            host.mouse_buttons();  // the mouse reporting on
            read_until_key(host, clock, sink, kKeyK);  // with the report's first part
            if (quiet_read) {
                s->clock_us = 2 * host::terminal::InputDecoder::kEscTimeoutUs;
                host.read(sink);
            }
            while (!s->go) poll(nullptr, 0, 1);  // the stall: the rest arrives meanwhile
            for (int i = 0; i < 50 && s->reports == 0 && s->key_count < 3; ++i) {
                host.wait(clock.now_us() + 10'000);
                host.read(sink);
            }
        });
        ASSERT_TRUE(pty.read_until("\x1b[?1003h"));
        pty.write("k\x1b[<35;12");
        // The first part is read with the k; the rest comes during the stall.
        for (int i = 0; i < 2000 && s->key_count < (quiet_read ? 8 : 1); ++i) poll(nullptr, 0, 1);
        ASSERT_EQ(s->key_count, quiet_read ? 8 : 1);  // k, or k and the keys of "\x1b[<35;12"
        pty.write(";7M");
        pty.drain(std::chrono::milliseconds(50), std::chrono::seconds(2));
        s->clock_us = 4 * host::terminal::InputDecoder::kEscTimeoutUs;
        s->go = true;
        EXPECT_EQ(pty.exit_code(), 0);
        if (quiet_read) {
            EXPECT_EQ(s->reports, 0);
            ASSERT_GE(s->key_count, 3);
            EXPECT_EQ(s->keys[1], 0x1A00);  // Alt+[, then the digits typed
        } else {
            EXPECT_EQ(s->reports, 1);
            EXPECT_EQ(keys_of(s), std::vector<std::uint16_t>{kKeyK});
        }
    }
}

// With a mouse source the keyboard is the terminal's and the mouse is the source's: the
// terminal's mouse reporting stays off and its reports are not taken, the source's reports come
// with the host's clock, and a wait with no deadline ends when the source has something.
TEST(TerminalHost, KeysFromTheTerminalAndTheMouseFromASource) {
    SharedMemory shared;
    Shared* s = shared.get();
    s->clock_us = 777;
    Pipe mouse;
    PtyProcess pty = host_in_pty(
        s,
        [s](TerminalHost& host, SharedClock&, RecordingSink& sink) {
            if (host.mouse_buttons() != 2) _exit(2);
            for (int i = 0; i < 200 && !(sink.has(kKeyQ) && s->mickeys == 3); ++i) {
                host.wait(std::nullopt);  // only input ends it
                host.read(sink);
            }
        },
        {}, mouse.fds[0]);
    ASSERT_TRUE(pty.read_until("\x1b[?1049h"));
    mouse.write("mm");
    ASSERT_TRUE(pty.write("a\x1b[<0;10;5M\x1b[<0;10;5mq"));
    // Once both keys are in, only the source can end the host's next wait.
    ASSERT_TRUE(pty.wait_for([s] { return s->key_count == 2; }, std::chrono::seconds(10)));
    mouse.write("m");
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_EQ(s->mickeys, 3);
    EXPECT_EQ(s->reports, 0);  // the terminal's own mouse reports
    EXPECT_EQ(keys_of(s), (std::vector<std::uint16_t>{kKeyA, kKeyQ}));
    EXPECT_EQ(s->source_now_us, 777u);
    EXPECT_EQ(pty.output().find("\x1b[?100"), std::string::npos) << "terminal mouse reporting on";
}

// A source with something due at a time on the clock ends a wait with no deadline, though its
// descriptor never becomes readable; the report comes once the clock has reached that time.
TEST(TerminalHost, ASourceDueOnTheClockEndsAWait) {
    SharedMemory shared;
    Shared* s = shared.get();
    Pipe mouse;
    PtyProcess pty = host_in_pty(
        s,
        [s](TerminalHost& host, SharedClock&, RecordingSink& sink) {
            host.wait(std::nullopt);  // nothing but the source's deadline can end it
            host.read(sink);
            if (s->mickeys != 0) _exit(3);  // not yet due
            s->clock_us = 5'000;
            host.read(sink);
        },
        {}, mouse.fds[0], 5'000);
    EXPECT_EQ(pty.exit_code(), 0);
    EXPECT_EQ(s->mickeys, 1);
}


// A sleep before a frame slot leaves the terminal's input unread, whatever is waiting there,
// and ends on its deadline; a device's descriptor still ends it, as its buffer is small.
TEST(TerminalHost, ASleepLeavesTheKeysForLaterButNotTheDevice) {
    SharedMemory shared;
    Shared* s = shared.get();
    Pipe mouse;
    PtyProcess pty = host_in_pty(
        s,
        [s](TerminalHost& host, SharedClock& clock, RecordingSink& sink) {
            using std::chrono::steady_clock;
            if (host.mouse_buttons() != 2) _exit(2);
            host.wait(std::nullopt);  // until the key is there, left unread
            auto t0 = steady_clock::now();
            host.sleep_until(clock.now_us() + 100'000);
            if (steady_clock::now() - t0 < std::chrono::milliseconds(100)) _exit(3);
            host.read(sink);
            if (!sink.has(kKeyA) || s->mickeys != 0) _exit(4);
            t0 = steady_clock::now();
            host.sleep_until(clock.now_us() + 30'000'000);  // the source ends it
            if (steady_clock::now() - t0 > std::chrono::seconds(20)) _exit(5);
            host.read(sink);
            if (s->mickeys != 1) _exit(6);
        },
        {}, mouse.fds[0]);
    ASSERT_TRUE(pty.read_until("\x1b[?1049h"));
    ASSERT_TRUE(pty.write("a"));
    ASSERT_TRUE(pty.wait_for([s] { return s->key_count == 1; }, std::chrono::seconds(10)));
    mouse.write("m");
    EXPECT_EQ(pty.exit_code(std::chrono::seconds(40)), 0);
}

}  // namespace
