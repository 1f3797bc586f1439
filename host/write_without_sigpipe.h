// A write to a pipe or FIFO whose reader has gone fails with EPIPE instead of raising SIGPIPE,
// which would end the program with the file's fate untold (the log's, a recording's).
#pragma once

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "host/interrupted_retry.h"

namespace host {

inline ssize_t write_without_sigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t old;
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
    const ssize_t n = retry_interrupted([&] { return ::write(fd, data, size); });
    const int saved = errno;
    if (n < 0 && saved == EPIPE && !was_pending) {
        // Take the signal this write raised, so it is not delivered when unblocked.
        const timespec now{};
        retry_interrupted([&] { return sigtimedwait(&pipe_signal, nullptr, &now); });
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return n;
}

// The reason a write to a named file failed, for a message: ENXIO at opening a FIFO without
// blocking means nobody reads it yet.
inline const char* fifo_hint(int error) {
    return error == ENXIO ? "a FIFO with no reader (start the reader first)" : nullptr;
}

}  // namespace host
