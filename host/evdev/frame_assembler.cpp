#include "host/evdev/frame_assembler.h"

#include <algorithm>
#include <limits>

namespace host::evdev {

namespace {

// Bits of the driver's button mask for the buttons it knows; 0 for any other code.
std::uint8_t button_bit(std::uint16_t code) {
    switch (code) {
        case BTN_LEFT:
            return 1;
        case BTN_RIGHT:
            return 2;
        case BTN_MIDDLE:
            return 4;
        default:
            return 0;
    }
}

// Gathering far beyond what a frame can report is pointless; this keeps the sum bounded.
constexpr std::int64_t kGatherLimit = std::int64_t{1} << 40;

// The sum comes in within the limit, so adding a 32-bit value cannot overflow 64 bits before the
// clamp.
std::int64_t add_bounded(std::int64_t sum, std::int32_t value) {
    return std::clamp<std::int64_t>(sum + value, -kGatherLimit, kGatherLimit);
}

}  // namespace

std::int64_t timestamp_us(const input_event& ev) {
    const std::int64_t sec = ev.input_event_sec;
    const std::int64_t usec = ev.input_event_usec;
    std::int64_t us = 0;
    // Seconds decide the sign of the result, so an overflow saturates towards the side sec is on.
    if (__builtin_mul_overflow(sec, 1'000'000, &us) || __builtin_add_overflow(us, usec, &us))
        return sec < 0 ? std::numeric_limits<std::int64_t>::min()
                       : std::numeric_limits<std::int64_t>::max();
    return us;
}

void FrameAssembler::start_frame() {
    dx_ = dy_ = 0;
    frame_buttons_ = reported_buttons_;
}

std::optional<MouseFrame> FrameAssembler::push(const input_event& ev) {
    if (resync_pending_) resync(std::nullopt);
    if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
        // The kernel lost events: what this frame gathered is incomplete, and so is
        // everything up to the next SYN_REPORT.
        dropping_ = true;
        start_frame();
        return std::nullopt;
    }
    if (dropping_) {
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
            dropping_ = false;
            resync_pending_ = true;
            resync_time_us_ = timestamp_us(ev);
            start_frame();
        }
        return std::nullopt;
    }
    switch (ev.type) {
        case EV_REL:
            if (ev.code == REL_X) dx_ = add_bounded(dx_, ev.value);
            if (ev.code == REL_Y) dy_ = add_bounded(dy_, ev.value);
            return std::nullopt;
        case EV_KEY:
            if (const std::uint8_t bit = button_bit(ev.code)) {
                // 0 is a release; 1 a press and 2 an autorepeat, both mean held.
                frame_buttons_ = static_cast<std::uint8_t>(ev.value != 0 ? frame_buttons_ | bit
                                                                         : frame_buttons_ & ~bit);
            }
            return std::nullopt;
        case EV_SYN:
            if (ev.code != SYN_REPORT) return std::nullopt;
            break;
        default:  // every other type (and any unknown one) is not the mouse's business here
            return std::nullopt;
    }
    MouseFrame frame;
    frame.dx_mickeys =
        static_cast<int>(std::clamp<std::int64_t>(dx_, -kMaxFrameMickeys, kMaxFrameMickeys));
    frame.dy_mickeys =
        static_cast<int>(std::clamp<std::int64_t>(dy_, -kMaxFrameMickeys, kMaxFrameMickeys));
    frame.buttons = frame_buttons_;
    frame.time_us = timestamp_us(ev);
    const bool changed =
        frame.dx_mickeys != 0 || frame.dy_mickeys != 0 || frame.buttons != reported_buttons_;
    reported_buttons_ = frame.buttons;
    start_frame();
    if (!changed) return std::nullopt;
    return frame;
}

std::optional<MouseFrame> FrameAssembler::resync(std::optional<std::uint8_t> buttons_now) {
    if (!resync_pending_) return std::nullopt;
    resync_pending_ = false;
    if (!buttons_now || (*buttons_now & 7) == reported_buttons_) return std::nullopt;
    reported_buttons_ = *buttons_now & 7;
    start_frame();
    return MouseFrame{0, 0, reported_buttons_, resync_time_us_};
}

}  // namespace host::evdev
