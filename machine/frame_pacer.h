// When a changed screen is shown: at once after a quiet spell; under continuous change on a
// grid of kFrameUs, and only once the program has acted on the input it was just given.
// It decides from the times it is given and reads no clock.
#pragma once

#include <cstdint>
#include <optional>

namespace machine {

class FramePacer {
public:
    static constexpr std::uint64_t kFrameUs = 4000;  // at most one frame this often, on average

    // The earliest Clock time the next frame may be shown (0: at once).
    std::uint64_t slot_us() const { return next_slot_us_.value_or(0); }
    // A frame was shown at now_us: the next slot is a frame on, on the grid when this one kept it.
    void presented(std::uint64_t now_us);
    // The screen differs from the last frame at now_us, in a pump of a busy program: whether to
    // show it now. A change is shown within a frame's time; after input, within two (the frame
    // waits for the program to act on it first), and never before its slot.
    bool due_while_busy(std::uint64_t now_us, bool polling_now);

    // The program was given input; it has acted on it once it polls the driver (function 3)
    // again, or twice when the pump asking is not itself a poll.
    void input_given() { polls_since_input_ = 0; }
    void polled() {
        if (polls_since_input_ < 2) ++polls_since_input_;
    }
    bool acting_on_input(bool polling_now) const { return polls_since_input_ < (polling_now ? 1 : 2); }

private:
    std::optional<std::uint64_t> next_slot_us_;      // the next frame's slot, Clock time
    std::optional<std::uint64_t> changed_since_us_;  // the first busy pump that saw a change not shown
    int polls_since_input_ = 2;
};

}  // namespace machine
