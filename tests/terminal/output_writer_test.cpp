// The terminal's output through a pipe of one page standing for a terminal that reads
// slowly or not at all: nothing blocks, nothing arrives cut, frames dropped are reported.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "host/terminal/output_writer.h"

using host::terminal::OutputWriter;
using host::terminal::write_all;

namespace {

class SlowTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0);
        capacity_ = static_cast<std::size_t>(fcntl(fds_[1], F_SETPIPE_SZ, 4096));
    }
    void TearDown() override {
        for (int fd : fds_)
            if (fd >= 0) close(fd);
    }
    // What the terminal reads now.
    std::string take() {
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = read(fds_[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
        return got;
    }
    // Reads and lets the writer go on until it has nothing left.
    std::string take_all(OutputWriter& w) {
        std::string got = take();
        while (w.backlogged()) {
            EXPECT_TRUE(w.flush());
            got += take();
        }
        return got;
    }

    int fds_[2] = {-1, -1};
    std::size_t capacity_ = 0;
};

std::string frame(char c, std::size_t size) { return "<" + std::string(size - 2, c) + ">"; }

}  // namespace

TEST_F(SlowTerminal, WhatTheTerminalCannotTakeWaitsAndFollowsInOrder) {
    OutputWriter w(fds_[1]);
    const std::string a = frame('a', capacity_ + 100), b = frame('b', 300);
    EXPECT_TRUE(w.send(a, true));
    EXPECT_TRUE(w.backlogged());
    EXPECT_TRUE(w.send("ctl", false));
    EXPECT_TRUE(w.send(b, true));
    EXPECT_EQ(w.backlog_bytes(), 100 + 3 + b.size());
    EXPECT_EQ(take_all(w), a + "ctl" + b);
    EXPECT_TRUE(w.send("c", true));
    EXPECT_FALSE(w.backlogged()) << "an empty backlog writes at once";
    EXPECT_EQ(take(), "c");
}

TEST_F(SlowTerminal, PastTheLimitFramesNotBegunAreDroppedAndTheFrameBegunEndsWhole) {
    OutputWriter w(fds_[1]);
    const std::string begun = frame('a', capacity_ + 500);
    ASSERT_TRUE(w.send(begun, true));
    ASSERT_TRUE(w.send("mode", false));
    bool dropped = false;
    for (std::size_t i = 0; i < 2 * OutputWriter::kBacklogLimit / 1000 && !dropped; ++i)
        dropped = !w.send(frame('b', 1000), true);
    ASSERT_TRUE(dropped) << "the backlog stays bounded";
    EXPECT_LE(w.backlog_bytes(), OutputWriter::kBacklogLimit);
    // The terminal reads again: the frame it had begun, the control sequence, then what follows.
    EXPECT_TRUE(w.send(frame('c', 10), true));
    EXPECT_EQ(take_all(w), begun + "mode" + frame('c', 10));
}

TEST_F(SlowTerminal, AFailedWriteIsReportedAsDroppedFrames) {
    std::signal(SIGPIPE, SIG_IGN);
    OutputWriter w(fds_[1]);
    close(fds_[0]);
    fds_[0] = -1;
    EXPECT_FALSE(w.send(frame('a', 10), true));
    EXPECT_FALSE(w.backlogged());
}

TEST_F(SlowTerminal, DrainGivesUpAtItsDeadlineAndWriteAllWaitsForRoom) {
    OutputWriter w(fds_[1]);
    ASSERT_TRUE(w.send(frame('a', capacity_ + 10), true));
    EXPECT_FALSE(w.drain(std::chrono::steady_clock::now())) << "nobody reads: no wait past the deadline";
    EXPECT_TRUE(w.backlogged());
    take();
    EXPECT_TRUE(w.drain(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    take();

    // A message larger than the terminal's buffer, read while it is written.
    const std::string message = frame('m', 3 * capacity_);
    std::string got;
    std::thread reader([&] {
        while (got.size() < message.size()) {
            char buf[4096];
            const ssize_t n = read(fds_[0], buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            else std::this_thread::yield();
        }
    });
    EXPECT_EQ(write_all(fds_[1], message, std::chrono::steady_clock::now() + std::chrono::seconds(10)), message.size());
    reader.join();
    EXPECT_TRUE(got == message) << got.size() << " bytes of " << message.size();
}
