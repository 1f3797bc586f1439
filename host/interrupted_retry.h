// The one rule for a system call a signal may interrupt: EINTR is retried at once, always;
// EAGAIN (a non-blocking descriptor with nothing to give or no room now) is not an error but
// "not now", left to the caller to wait or come back; anything else is the caller's error.
// Plain code over errno, no allocation: safe in a signal handler too.
#pragma once

#include <cerrno>

namespace host {

// Calls call() until a signal does not interrupt it, and returns what it returned (negative
// with errno set on failure, as the call left it).
template <typename Call>
auto retry_interrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// A failure that says only "not now": the descriptor is non-blocking and not ready.
inline bool not_ready(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace host
