#include "machine/input_queue.h"

namespace machine {

std::optional<QueuedInput> InputQueue::next(std::uint64_t now_us, std::optional<std::uint64_t> count_ends_us) {
    if (queued_.empty()) return std::nullopt;
    if (hold_) {
        if (!polled_since_hold_ && now_us < hold_until_us_) return std::nullopt;
        hold_ = false;
    }
    // Read after an edge the program has not seen: counted in the period it has not begun.
    if (after_edge(count_ends_us) && now_us < queued_.front().counted_us + kButtonHoldUs) return std::nullopt;
    const QueuedInput input = queued_.front();
    queued_.pop_front();
    return input;
}

}  // namespace machine
