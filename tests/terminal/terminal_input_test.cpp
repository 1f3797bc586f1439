#include "host/terminal/terminal_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "machine/host.h"

namespace host::terminal {
namespace {

struct RecordingSink final : DecodedInputSink {
    void key(std::uint16_t value) override { keys.push_back(value); }
    void mouse_report(const MouseReport&) override { ++reports; }
    void mouse_extra(const MouseExtra&) override {}
    void mode_report(const ModeReport&) override { ++answers; }
    void device_attributes() override { ++answers; }
    void interrupted() override { ++interruptions; }

    std::vector<std::uint16_t> keys;
    int reports = 0;
    int answers = 0;
    int interruptions = 0;
};

class TerminalInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Non-blocking, so a read from the drained pipe returns at once instead of hanging the
        // test.
        ASSERT_EQ(pipe2(fds_, O_NONBLOCK), 0);
        input_.open(fds_[0]);
    }
    void TearDown() override {
        close(fds_[0]);
        // A test that closes the write end itself sets it to -1, which keeps it from being closed
        // twice.
        if (fds_[1] >= 0) close(fds_[1]);
    }
    void send(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int fds_[2] = {-1, -1};
    TerminalInput input_{nullptr};
    RecordingSink sink_;
};

TEST_F(TerminalInputTest, EverythingBeforeCtrlCGoesOnInOrderAndNothingAfterIt) {
    // A report and an answer around the keys keep their place; what follows Ctrl+C, in the same
    // chunk or in the chunks read after it, is dropped.
    send("\x1b[<0;3;4M" "ab" "\x1b[?1003;1$y" "\x03" "cd");
    input_.read(sink_, 1000);
    EXPECT_EQ(sink_.keys.size(), 2u);
    EXPECT_EQ(sink_.reports, 1);
    EXPECT_EQ(sink_.answers, 1);
    EXPECT_EQ(sink_.interruptions, 1);

    RecordingSink later;
    // Ctrl+C and the run of 'a' fill one chunk of kReadChunkBytes exactly, so 'b' is the first
    // byte of the next chunk.
    send("\x03" + std::string(TerminalInput::kReadChunkBytes - 1, 'a') + "b");
    input_.read(later, 2000);
    EXPECT_TRUE(later.keys.empty());
    EXPECT_EQ(later.interruptions, 1);
}

TEST_F(TerminalInputTest, TheEndOfInputIsToldOnceAndReadingStops) {
    send("x");
    close(fds_[1]);
    fds_[1] = -1;
    input_.read(sink_, 1000);  // a short read: the terminal had no more then
    EXPECT_EQ(sink_.keys.size(), 1u);
    EXPECT_FALSE(input_.take_closed());
    // The pipe is now empty with no writer left, so read() gives 0, the end of input.
    input_.read(sink_, 2000);
    EXPECT_FALSE(input_.is_open());
    EXPECT_TRUE(input_.take_closed());
    EXPECT_FALSE(input_.take_closed());
}

// The pump's wait may be one blocking read: what it read is the wait seeing input, so the
// next read hands it on at once, not after the look put off by an empty read, while the pump
// spins; a read that found nothing (a signal made the reader non-blocking) keeps nothing.
TEST_F(TerminalInputTest, WhatTheWaitReadIsHandedOnByTheNextReadAtOnce) {
    struct StoppedClock final : machine::Clock {
        std::uint64_t now_us() override { return 1100; }
        std::uint64_t time_of_day_at_origin_us() override { return 0; }
    } stopped;
    WakeClock clock(stopped);
    input_.read(sink_, 1000);  // nothing: the next look is put off a while
    ASSERT_FALSE(input_.worth_reading(1001));
    EXPECT_EQ(input_.wait_in_read(fds_[0], clock), TerminalInput::Waited::kInterrupted);
    EXPECT_FALSE(input_.has_kept());

    input_.read(sink_, 1000);
    send("ab");
    ASSERT_EQ(input_.wait_in_read(fds_[0], clock), TerminalInput::Waited::kRead);
    EXPECT_TRUE(input_.has_kept());
    EXPECT_TRUE(input_.worth_reading(1101));
    input_.read(sink_, 1101);
    EXPECT_EQ(sink_.keys.size(), 2u);
    EXPECT_FALSE(input_.has_kept());
}

}  // namespace
}  // namespace host::terminal
