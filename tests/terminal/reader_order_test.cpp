// The order before the pump's blocking read, held at the one moment a test cannot otherwise
// reach: a signal that comes while the reader is being made blocking again. This binary is
// linked with fcntl wrapped, so the signal is raised from inside that call.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>

#include <gtest/gtest.h>

#include "host/terminal/signal_trap.h"

extern "C" int __real_fcntl(int fd, int cmd, ...);  // NOLINT(bugprone-reserved-identifier)

namespace {

int g_raise_on_reblock_fd = -1;  // raise SIGWINCH as this descriptor is made blocking, once

}  // namespace

// Every fcntl of the binary comes here. The argument is taken as glibc's own fcntl takes it.
extern "C" int __wrap_fcntl(int fd, int cmd, ...) {  // NOLINT(bugprone-reserved-identifier)
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (cmd == F_SETFL && fd == g_raise_on_reblock_fd && (reinterpret_cast<long>(arg) & O_NONBLOCK) == 0) {
        g_raise_on_reblock_fd = -1;
        raise(SIGWINCH);  // the signal comes just before the descriptor is blocking again
    }
    return __real_fcntl(fd, cmd, arg);
}

namespace host::terminal {
namespace {

// A signal that comes as the reader is made blocking again, before the flags are looked at:
// the look must see it (or the reader must be left non-blocking), so the read never sleeps
// through it. Looking at the flags before the re-blocking fails here.
TEST(SignalTrapReader, ASignalWhileTheReaderIsMadeBlockingAgainIsNotSleptThrough) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        SignalTrap trap;
        trap.watch_reader(fds[0]);
        raise(SIGWINCH);  // the reader made non-blocking
        EXPECT_TRUE(trap.take_resize());  // the pump handled it: nothing pending

        g_raise_on_reblock_fd = fds[0];
        const bool may_block = trap.reader_may_block();
        EXPECT_EQ(g_raise_on_reblock_fd, -1) << "the reader was made blocking again";
        const bool read_returns_at_once = (__real_fcntl(fds[0], F_GETFL) & O_NONBLOCK) != 0;
        EXPECT_TRUE(!may_block || read_returns_at_once) << "a blocking read would sleep through the signal";
        EXPECT_TRUE(trap.take_resize());
        trap.watch_reader(-1);
    }
    g_raise_on_reblock_fd = -1;
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace host::terminal
