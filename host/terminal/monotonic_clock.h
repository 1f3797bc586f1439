// The real clock of a terminal session: monotonic time since the clock was made, anchored at
// the local time of day of that moment.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/host.h"

namespace host::terminal {

class MonotonicClock final : public machine::Clock {
public:
    MonotonicClock();
    std::uint64_t now_us() override;
    std::uint64_t time_of_day_at_origin_us() override { return time_of_day_at_origin_us_; }
    // A time of this clock as CLOCK_MONOTONIC microseconds, as input events are stamped (it
    // may read 1 us earlier than the monotonic clock read at once would).
    std::int64_t monotonic_us(std::uint64_t now_us) const {
        return static_cast<std::int64_t>((origin_ns_ + now_us * 1000) / 1000);
    }

private:
    std::uint64_t origin_ns_ = 0;  // CLOCK_MONOTONIC at construction
    std::uint64_t time_of_day_at_origin_us_ = 0;
};

// A clock read once per wake: the first read after a wait is the wake's time, which every
// layer of the host then takes (wake_us) until the next wait, and which the first of the
// machine's own reads (now_us) takes too. The machine's later reads are fresh, as it reads
// again only when its time must move on (a busy program, a tick read), and they become the
// host's time as well, so a program that never waits still moves the host's time on.
class WakeClock final : public machine::Clock {
public:
    explicit WakeClock(machine::Clock& clock) : clock_(clock) {}

    std::uint64_t now_us() override {
        if (!wake_unread_) read();
        wake_unread_ = false;
        return *latest_us_;
    }
    std::uint64_t time_of_day_at_origin_us() override { return clock_.time_of_day_at_origin_us(); }

    // The time of this wake, for the host's own layers.
    std::uint64_t wake_us() {
        if (!latest_us_) read();
        return *latest_us_;
    }
    // The clock read now, for a layer whose next step hangs on the time itself (a timeout, a
    // deadline, the blink phase): it becomes the host's time too.
    std::uint64_t fresh_us() {
        read();
        return *latest_us_;
    }
    // Whether the clock was read since the last wait began.
    bool has_time() const { return latest_us_.has_value(); }
    // A wait begins: the time read after it is the next wake's.
    void waiting() {
        latest_us_.reset();
        after_wait_ = true;
        wake_unread_ = false;
    }

private:
    void read() {
        latest_us_ = clock_.now_us();
        wake_unread_ = after_wait_;
        after_wait_ = false;
    }

    machine::Clock& clock_;
    std::optional<std::uint64_t> latest_us_;  // the last read, none since the wait began
    bool after_wait_ = false;   // no read since the last wait: the next is the wake's
    bool wake_unread_ = false;  // the wake's read, which the machine has not had yet
};

}  // namespace host::terminal
