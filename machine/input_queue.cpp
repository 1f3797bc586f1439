/*
 * Pops queued input oldest first, unless a hold still runs.
 */
#include "machine/input_queue.h"

namespace machine {

std::optional<QueuedInput> InputQueue::next(std::uint64_t now_us) {
    // An empty queue leaves the hold standing for input pushed later.
    if (queued_.empty()) return std::nullopt;
    if (hold_) {
        if (!polled_since_hold_ && now_us < hold_until_us_) return std::nullopt;
        hold_ = false;
    }
    const QueuedInput input = queued_.front();
    queued_.pop_front();
    return input;
}

}  // namespace machine
