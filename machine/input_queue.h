// What the host read, kept in order until the program's turn: after a report that changes a
// button, the rest waits until the program has polled the driver or the hold has run out, so
// a polling program sees each button change at the position it was made.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace machine {

// One keystroke or mouse report, as read.
struct QueuedInput {
    enum Kind : std::uint8_t { kKey, kPointer, kMickeys } kind;
    std::uint8_t buttons;
    int a, b;                // the keystroke; the pixel position; the mickeys
    std::uint64_t read_us;   // the read that brought it, Clock time (0 when nobody records)
};

class InputQueue {
public:
    // How long input after a button change waits for the program to poll: a program that
    // never polls (a delay, a key wait) still gets the motion after a click.
    static constexpr std::uint64_t kButtonHoldUs = 4000;

    void push(const QueuedInput& input) { queued_.push_back(input); }
    bool empty() const { return queued_.empty(); }
    // The oldest input, if the program may have it at now_us: none while a button change waits.
    std::optional<QueuedInput> next(std::uint64_t now_us);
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

private:
    std::deque<QueuedInput> queued_;
    bool hold_ = false;  // a button change waits for the program's poll
    bool polled_since_hold_ = false;
    std::uint64_t hold_until_us_ = 0;  // Clock time
};

}  // namespace machine
