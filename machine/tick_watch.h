// Whether the program is timing by the tick count, and so how long an idle wait may last:
// never across the next tick edge, so a loop that waits for the count to move sees it on time;
// and which input came after an edge the program has not read yet.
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

    // The program read the tick count at now_us (Clock time); time_of_day_us is the time of
    // day then.
    void tick_read(std::uint64_t now_us, std::uint64_t time_of_day_us) {
        last_read_us_ = now_us;
        count_ends_us_ = now_us + until_edge_us(time_of_day_us);
        edge_us_ = count_ends_us_;
        read_after_edge_ = false;
    }
    // The input was read at now_us: the time it counts as read. The first read at or after
    // the edge where the count the program read last ends brings what came by that edge (the
    // wait for the edge ends on it): it counts as read just before the edge. Later reads count
    // as read when they were, after it.
    std::uint64_t input_read(std::uint64_t now_us) {
        if (now_us < count_ends_us_ || read_after_edge_) return now_us;
        read_after_edge_ = true;
        return count_ends_us_ - 1;
    }
    bool timing(std::uint64_t now_us) const { return last_read_us_ && now_us - *last_read_us_ < kWatchUs; }
    // While the program is timing: the Clock time the count it read last ends. Input read from
    // then on came after an edge it has not seen, and waits until it reads the count again.
    std::optional<std::uint64_t> count_ends_us(std::uint64_t now_us) const {
        if (!timing(now_us)) return std::nullopt;
        return count_ends_us_;
    }
    // Whether a tick edge has come at now_us that the program has not been let see: it is
    // about to act, not idle. True once for each edge; the next edge is then the one after.
    bool edge_passed(std::uint64_t now_us, std::uint64_t time_of_day_us) {
        if (!timing(now_us) || now_us < edge_us_) return false;
        edge_us_ = now_us + until_edge_us(time_of_day_us);
        return true;
    }
    // While the program is timing, the next tick edge, which a wait must not cross (after
    // edge_passed at now_us, later than now_us); nothing when it is not timing.
    std::optional<std::uint64_t> edge_us(std::uint64_t now_us) const {
        if (!timing(now_us)) return std::nullopt;
        return edge_us_;
    }

private:
    static std::uint64_t until_edge_us(std::uint64_t time_of_day_us) {
        return std::max<std::uint64_t>(next_tick_edge_us(time_of_day_us) - time_of_day_us, 1);
    }
    std::optional<std::uint64_t> last_read_us_;  // the program's last INT 1Ah read, Clock time
    std::uint64_t count_ends_us_ = 0;            // the edge after that read
    std::uint64_t edge_us_ = 0;                  // the next edge the program is to see
    bool read_after_edge_ = false;               // input was read since count_ends_us_
};

}  // namespace machine
