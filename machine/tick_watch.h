// Whether the program is timing by the tick count, and so how long an idle wait may last:
// never across the next tick edge, so a loop that waits for the count to move sees it on time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "machine/tick_clock.h"

namespace machine {

class TickWatch {
public:
    // A tick read this recent: the program is timing by the tick count. Longer than a tick,
    // so a loop that reads the count once between edges stays timing.
    static constexpr std::uint64_t kWatchUs = 100'000;

    // The program read the tick count at now_us (Clock time).
    void tick_read(std::uint64_t now_us) { last_read_us_ = now_us; }
    // The Clock time of the next tick edge after now_us while the program is timing by ticks
    // (at least 1 us on); nothing when it is not. time_of_day_us is the time of day at now_us.
    std::optional<std::uint64_t> edge_us(std::uint64_t now_us, std::uint64_t time_of_day_us) const {
        if (!last_read_us_ || now_us - *last_read_us_ >= kWatchUs) return std::nullopt;
        return now_us + std::max<std::uint64_t>(next_tick_edge_us(time_of_day_us) - time_of_day_us, 1);
    }

private:
    std::optional<std::uint64_t> last_read_us_;  // the program's last INT 1Ah read, Clock time
};

}  // namespace machine
