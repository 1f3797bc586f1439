#include "host/terminal/signal_handling.h"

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

}  // namespace
}  // namespace host::terminal
