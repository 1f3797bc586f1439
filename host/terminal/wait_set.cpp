// The wait: one ppoll on up to four descriptors, retried with the time left after a signal.
#include "host/terminal/wait_set.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host::terminal {

namespace {

// One ppoll of the set's four descriptors (a negative one is not watched: poll leaves its
// entry alone); nothing when a signal interrupted it.
std::optional<WaitSet::Fired> poll_once(const WaitSet& set, const timespec* timeout) {
    pollfd fds[4] = {{set.signals, POLLIN, 0}, {set.input, POLLIN, 0}, {set.also, POLLIN, 0}, {set.room, POLLOUT, 0}};
    WaitSet::Fired fired;
    if (ppoll(fds, 4, timeout, nullptr) < 0) {
        if (errno == EINTR) return std::nullopt;
        fired.failed = true;
        return fired;
    }
    fired.signals = fds[0].revents != 0;
    fired.input = fds[1].revents != 0;
    fired.also = fds[2].revents != 0;
    fired.room = fds[3].revents != 0;
    if (fired.signals) {
        char buf[64];
        while (read(set.signals, buf, sizeof buf) > 0) {
        }
    }
    return fired;
}

}  // namespace

WaitSet::Fired WaitSet::wait(std::optional<Deadline> until) const {
    for (;;) {
        timespec timeout{};
        if (until) {
            const auto left = std::max(*until - std::chrono::steady_clock::now(), Deadline::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        }
        if (auto fired = poll_once(*this, until ? &timeout : nullptr)) return *fired;
    }
}

WaitSet::Fired WaitSet::wait_us(std::optional<std::uint64_t> timeout_us) const {
    if (!timeout_us) return wait(std::nullopt);
    // The caller times by its own clock and waits again for what is left: no clock is read here,
    // and a signal's interruption ends the wait with nothing fired.
    const timespec timeout{static_cast<time_t>(*timeout_us / 1'000'000), static_cast<long>(*timeout_us % 1'000'000) * 1000};
    return poll_once(*this, &timeout).value_or(Fired{});
}

}  // namespace host::terminal
