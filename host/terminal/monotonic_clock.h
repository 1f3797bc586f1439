// The real clock of a terminal session: monotonic time since the clock was made, anchored at
// the local time of day of that moment.
#pragma once

#include <cstdint>

#include "machine/host.h"

namespace host::terminal {

class MonotonicClock final : public machine::Clock {
public:
    MonotonicClock();
    std::uint64_t now_us() override;
    std::uint64_t time_of_day_at_origin_us() override { return time_of_day_at_origin_us_; }

private:
    std::uint64_t origin_ns_ = 0;  // CLOCK_MONOTONIC at construction
    std::uint64_t time_of_day_at_origin_us_ = 0;
};

}  // namespace host::terminal
