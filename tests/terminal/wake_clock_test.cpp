// The clock read once per wake: which reads reach the clock, and that the time still moves on
// for a program that never waits.
#include <gtest/gtest.h>

#include "host/terminal/monotonic_clock.h"

namespace {

// A clock that moves 10 us at every read, counting them.
class CountingClock final : public machine::Clock {
public:
    std::uint64_t now_us() override {
        ++reads;
        return now += 10;
    }
    std::uint64_t time_of_day_at_origin_us() override { return 0; }
    std::uint64_t now = 0;
    int reads = 0;
};

}  // namespace

TEST(WakeClock, OneReadAWakeForTheHostAndTheMachinesFirstRead) {
    CountingClock clock;
    host::terminal::WakeClock wake(clock);
    wake.waiting();
    const std::uint64_t woke = wake.wake_us();  // the stamp of the read that ended the wait
    EXPECT_EQ(wake.wake_us(), woke) << "every layer of the host takes the wake's time";
    EXPECT_EQ(wake.now_us(), woke) << "the machine's first read takes it too";
    EXPECT_EQ(clock.reads, 1);
    // The machine reads again when its time must move on: the host's time moves with it.
    const std::uint64_t later = wake.now_us();
    EXPECT_GT(later, woke);
    EXPECT_EQ(wake.wake_us(), later);
    EXPECT_GT(wake.fresh_us(), later) << "a timeout's read is the clock now";
    EXPECT_EQ(clock.reads, 3);
    // After the next wait the machine's first read is the wake's own, whoever read first.
    wake.waiting();
    const std::uint64_t machine_first = wake.now_us();
    EXPECT_EQ(wake.wake_us(), machine_first);
    EXPECT_GT(wake.now_us(), machine_first) << "only one read a wake is shared";
    EXPECT_EQ(clock.reads, 5);
}
