#include "host/terminal/signal_handling.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

namespace host::terminal {
namespace {

struct CountingResponder final : SignalResponder {
    [[noreturn]] void end_by(int sig) override {
        ADD_FAILURE() << "ended by signal " << sig;
        std::abort();
    }
    void give_terminal_back() override { ++given_back; }
    void take_terminal_again() override { ++taken_again; }
    void repaint_whole_screen() override { ++repaints; }

    int given_back = 0;
    int taken_again = 0;
    int repaints = 0;
};

TEST(SignalHandling, AContinueFromOutsideAndAResizeTakeTheTerminalAgainAndRepaintOnce) {
    SignalTrap trap;
    CountingResponder responder;
    handle_pending_signals(trap, nullptr, responder);
    EXPECT_EQ(responder.repaints, 0);  // nothing pending, nothing asked

    ASSERT_EQ(raise(SIGCONT), 0);
    ASSERT_EQ(raise(SIGWINCH), 0);
    handle_pending_signals(trap, nullptr, responder);
    EXPECT_EQ(responder.given_back, 0);
    EXPECT_EQ(responder.taken_again, 1);
    EXPECT_EQ(responder.repaints, 1);

    handle_pending_signals(trap, nullptr, responder);  // each is taken once
    EXPECT_EQ(responder.taken_again, 1);
    EXPECT_EQ(responder.repaints, 1);
}


// The pump blocks in read() when it waits for the terminal alone: a signal that comes after
// its last look at the flags must not leave it asleep until the next key.
TEST(SignalTrapReader, ASignalAfterTheLastLookMakesTheReadReturnAtOnce) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        SignalTrap trap;
        trap.watch_reader(fds[0]);
        char byte;

        raise(SIGWINCH);  // before the look: the read is not begun
        EXPECT_FALSE(trap.reader_may_block());
        EXPECT_TRUE(trap.take_resize());

        ASSERT_TRUE(trap.reader_may_block());  // made blocking again, nothing pending
        EXPECT_EQ(fcntl(fds[0], F_GETFL) & O_NONBLOCK, 0);
        raise(SIGWINCH);  // between the look and the read
        EXPECT_EQ(read(fds[0], &byte, 1), -1);
        EXPECT_EQ(errno, EAGAIN);
        EXPECT_TRUE(trap.take_resize());

        ASSERT_TRUE(trap.reader_may_block());
        ASSERT_EQ(write(fds[1], "k", 1), 1);
        EXPECT_EQ(read(fds[0], &byte, 1), 1);  // a key still comes through the blocking read
        trap.watch_reader(-1);
        EXPECT_FALSE(trap.reader_may_block());
    }
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace host::terminal
