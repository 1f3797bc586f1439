// What the host read, kept in order until the program's turn: after a report that changes a
// button, the rest waits until the program has polled the driver or the hold has run out, so
// a polling program sees each button change at the position it was made; and input read after
// a tick edge waits until the program timing by the count has read it, so input counted in a
// period of ticks came within it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace machine {

// One keystroke or mouse report, as read.
struct QueuedInput {
    enum Kind : std::uint8_t { kKey, kPointer, kMickeys } kind;
    std::uint8_t buttons;
    int a, b;                // the keystroke; the pixel position; the mickeys
    std::uint64_t counted_us = 0;  // when it counts as read for a period of ticks (0: not timing)
    int pointer_dx_mickeys = 0, pointer_dy_mickeys = 0;  // a pointer report's motion (kPointer)
};

class InputQueue {
public:
    // How long input after a button change waits for the program to poll: a program that
    // never polls (a delay, a key wait) still gets the motion after a click. Input read after a
    // tick edge waits as long at most for the program to read the count.
    static constexpr std::uint64_t kButtonHoldUs = 4000;

    void push(const QueuedInput& input) { queued_.push_back(input); }
    bool empty() const { return queued_.empty(); }
    std::size_t size() const { return queued_.size(); }
    // The input queued from the first'th on (oldest first) counts as read at counted_us for
    // the tick count's periods.
    void stamp_from(std::size_t first, std::uint64_t counted_us) {
        for (std::size_t i = first; i < queued_.size(); ++i) queued_[i].counted_us = counted_us;
    }
    // The oldest input, if the program may have it at now_us: none while a button change waits,
    // nor while it counts as read from count_ends_us on (the end of the tick count the program
    // read last, while it times by the count) and has waited less than kButtonHoldUs.
    std::optional<QueuedInput> next(std::uint64_t now_us, std::optional<std::uint64_t> count_ends_us = std::nullopt);
    // The input just given changed a button at now_us: what follows waits for a poll.
    void hold_after_button_change(std::uint64_t now_us) {
        hold_ = true;
        polled_since_hold_ = false;
        hold_until_us_ = now_us + kButtonHoldUs;
    }
    // The program polled the driver (function 3): it has seen the button change.
    void polled() { polled_since_hold_ = true; }
    // Input waits for a poll; it is given at hold_until_us() at the latest.
    bool holding() const { return hold_ && !queued_.empty(); }
    std::uint64_t hold_until_us() const { return hold_until_us_; }
    // Input waits for a poll or a read of the tick count (count_ends_us as for next()): the
    // time it is given at the latest; nothing when none waits.
    std::optional<std::uint64_t> held_until_us(std::optional<std::uint64_t> count_ends_us) const {
        if (holding()) return hold_until_us_;
        if (after_edge(count_ends_us)) return queued_.front().counted_us + kButtonHoldUs;
        return std::nullopt;
    }

private:
    bool after_edge(std::optional<std::uint64_t> count_ends_us) const {
        return count_ends_us && !queued_.empty() && queued_.front().counted_us >= *count_ends_us;
    }
    std::deque<QueuedInput> queued_;
    bool hold_ = false;  // a button change waits for the program's poll
    bool polled_since_hold_ = false;
    std::uint64_t hold_until_us_ = 0;  // Clock time
};

}  // namespace machine
