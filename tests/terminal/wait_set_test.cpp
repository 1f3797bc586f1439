// The one wait of the terminal host, on pipes: each descriptor reports what made it ready, a
// deadline that has passed only looks, the signal pipe is emptied, and a signal that interrupts
// the wait does not end it.
#include "host/terminal/wait_set.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace host::terminal {
namespace {

struct Pipe {
    Pipe() {
        if (pipe2(fd, O_NONBLOCK | O_CLOEXEC) != 0) fd[0] = fd[1] = -1;
    }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void put() const { EXPECT_EQ(write(fd[1], "x", 1), 1); }
    void fill() const {
        const std::string page(4096, 'x');
        while (write(fd[1], page.data(), page.size()) > 0) {
        }
    }
    int fd[2] = {-1, -1};
};

std::string fired_text(const WaitSet::Fired& f) {
    std::string s;
    if (f.signals) s += "signals ";
    if (f.input) s += "input ";
    if (f.also) s += "also ";
    if (f.room) s += "room ";
    if (f.failed) s += "failed ";
    return s.empty() ? "nothing" : s.substr(0, s.size() - 1);
}

TEST(WaitSet, EachDescriptorSaysWhatMadeItReady) {
    enum class Ready { kNothing, kSignal, kInput, kAlso, kRoom, kHangUp };
    const struct {
        const char* name;
        Ready ready;
        const char* fired;
    } rows[] = {
        // The deadline has passed: the wait only looks, and nothing is ready (the output full).
        {"deadline passed", Ready::kNothing, "nothing"},
        {"signal pipe", Ready::kSignal, "signals"},
        {"terminal input", Ready::kInput, "input"},
        {"the other input", Ready::kAlso, "also"},
        {"room for output", Ready::kRoom, "room"},
        // The read that follows finds the end of input.
        {"terminal hung up", Ready::kHangUp, "input"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pipe signals, input, also, output;
        output.fill();
        switch (row.ready) {
            case Ready::kNothing: break;
            case Ready::kSignal: signals.put(); break;
            case Ready::kInput: input.put(); break;
            case Ready::kAlso: also.put(); break;
            case Ready::kRoom: {
                char buf[4096];
                while (read(output.fd[0], buf, sizeof buf) > 0) {
                }
                break;
            }
            case Ready::kHangUp:
                close(input.fd[1]);
                input.fd[1] = -1;
                break;
        }
        const WaitSet waits{.signals = signals.fd[0], .input = input.fd[0], .also = also.fd[0], .room = output.fd[1]};
        // A deadline already passed: what is ready now is seen without waiting.
        const WaitSet::Fired fired = waits.wait(std::chrono::steady_clock::now() - std::chrono::milliseconds(1));
        EXPECT_EQ(fired_text(fired), row.fired);
        EXPECT_EQ(fired.any(), row.ready != Ready::kNothing);
        char byte;
        EXPECT_EQ(read(signals.fd[0], &byte, 1), -1) << "the signal pipe is left empty";
    }
}

TEST(WaitSet, UnwatchedDescriptorsAndAFutureDeadline) {
    Pipe input;
    input.put();
    // Only what is watched ends the wait: the input is ready, but not watched.
    const auto start = std::chrono::steady_clock::now();
    const WaitSet::Fired none = WaitSet{}.wait_us(2000);
    EXPECT_EQ(fired_text(none), "nothing");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(2000)) << "the deadline is kept";
    // Ready input ends a wait with no deadline at once.
    EXPECT_EQ(fired_text(WaitSet{.input = input.fd[0]}.wait(std::nullopt)), "input");
}

std::atomic<int> g_ready_fd{-1};
extern "C" void make_ready(int) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(g_ready_fd.load(), "x", 1);
    errno = saved;
}

// A signal whose handler writes no byte to the signal pipe (another library's timer, a
// profiler) interrupts the wait: it goes on, and ends at what becomes ready after.
TEST(WaitSet, ASignalThatInterruptsTheWaitDoesNotEndIt) {
    Pipe input;
    g_ready_fd.store(input.fd[1]);
    struct sigaction sa {}, old {};
    sa.sa_handler = make_ready;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    // The handler makes the input ready: a wait that gave up at the interruption would say
    // it failed, or that nothing fired.
    itimerval once{};
    once.it_value.tv_usec = 2000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &once, nullptr), 0);
    const WaitSet::Fired fired = WaitSet{.input = input.fd[0]}.wait(std::nullopt);
    sigaction(SIGALRM, &old, nullptr);
    g_ready_fd.store(-1);
    EXPECT_EQ(fired_text(fired), "input");
}

// The pump's wait, given the time left by the host's clock, reads no clock of its own: the
// interruption ends it with nothing fired and not failed, and the pump waits again. The signal
// is sent once the waiting thread is in ppoll, so it cannot land before the wait begins.
TEST(WaitSet, AWaitForTheTimeLeftEndsAtTheInterruption) {
    Pipe input;
    g_ready_fd.store(input.fd[1]);
    struct sigaction sa {}, old {};
    sa.sa_handler = make_ready;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
    const pthread_t waiter = pthread_self();
    const std::string syscall_file = "/proc/self/task/" + std::to_string(gettid()) + "/syscall";
    std::thread interrupter([&] {
        // Until the waiter sleeps in ppoll: the first number of the file is the system call.
        for (;;) {
            std::ifstream in(syscall_file);
            long number = -1;
            if (in >> number && number == SYS_ppoll) break;
            std::this_thread::yield();
        }
        pthread_kill(waiter, SIGALRM);
    });
    const WaitSet::Fired fired = WaitSet{.input = input.fd[0]}.wait_us(60'000'000);
    interrupter.join();
    sigaction(SIGALRM, &old, nullptr);
    g_ready_fd.store(-1);
    EXPECT_EQ(fired_text(fired), "nothing") << "the input the handler made ready is the next wait's";
}
}  // namespace
}  // namespace host::terminal
