// The wait: one ppoll on up to four descriptors, retried with the time left after a signal.
#include "host/terminal/wait_set.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace host::terminal {

WaitSet::Fired WaitSet::wait(std::optional<Deadline> until) const {
    // A negative descriptor is not watched: poll leaves its entry alone.
    pollfd fds[4] = {{signals, POLLIN, 0}, {input, POLLIN, 0}, {also, POLLIN, 0}, {room, POLLOUT, 0}};
    Fired fired;
    for (;;) {
        timespec timeout{};
        if (until) {
            const auto left = std::max(*until - std::chrono::steady_clock::now(), Deadline::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout = {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
        }
        const int n = ppoll(fds, 4, until ? &timeout : nullptr, nullptr);
        if (n >= 0) break;
        if (errno != EINTR) {
            fired.failed = true;
            return fired;
        }
    }
    fired.signals = fds[0].revents != 0;
    fired.input = fds[1].revents != 0;
    fired.also = fds[2].revents != 0;
    fired.room = fds[3].revents != 0;
    if (fired.signals) {
        char buf[64];
        while (read(signals, buf, sizeof buf) > 0) {
        }
    }
    return fired;
}

WaitSet::Fired WaitSet::wait_us(std::optional<std::uint64_t> timeout_us) const {
    if (!timeout_us) return wait(std::nullopt);
    return wait(std::chrono::steady_clock::now() + std::chrono::microseconds(*timeout_us));
}

}  // namespace host::terminal
