#include "machine/frame_pacer.h"

#include <algorithm>

namespace machine {

void FramePacer::presented(std::uint64_t now_us) {
    // Under continuous change frames keep to a grid of kFrameUs: a frame shown late (the wake
    // at its slot was late) does not put the next one later, so the rate holds at one a
    // kFrameUs and the lag does not grow; never closer than half a frame, though.
    const bool on_grid = next_slot_us_ && now_us >= *next_slot_us_ && now_us < *next_slot_us_ + kFrameUs;
    next_slot_us_ = on_grid ? std::max(*next_slot_us_ + kFrameUs, now_us + kFrameUs / 2) : now_us + kFrameUs;
    changed_since_us_.reset();
}

bool FramePacer::due_while_busy(std::uint64_t now_us, bool polling_now) {
    if (!changed_since_us_) changed_since_us_ = now_us;
    const std::uint64_t age_us = now_us - *changed_since_us_;
    return age_us >= (acting_on_input(polling_now) ? 2 * kFrameUs : kFrameUs) && now_us >= slot_us();
}

}  // namespace machine
