// Gathers the records of an event device into mouse reports: motion and the three buttons up
// to each SYN_REPORT make one frame, and one frame is one report. Pure: records go in, frames
// come out; it reads no descriptor and no clock.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <optional>

namespace host::evdev {

// One report of the mouse.
struct MouseFrame {
    int dx_mickeys = 0;        // relative counts of the frame, positive right
    int dy_mickeys = 0;        // positive down
    std::uint8_t buttons = 0;  // held after the frame: bit 0 left, bit 1 right, bit 2 middle
    std::int64_t time_us = 0;  // timestamp of the frame's SYN_REPORT, us, the recorder's clock
    friend bool operator==(const MouseFrame&, const MouseFrame&) = default;
};

// A record's timestamp in microseconds, saturated rather than wrapped for absurd values.
std::int64_t timestamp_us(const input_event& ev);

class FrameAssembler {
public:
    // Motion of one frame is limited to this many mickeys per axis, far more than any mouse
    // reports in one frame; it keeps the driver's arithmetic in range for any input.
    static constexpr int kMaxFrameMickeys = 32767;

    // Takes one record. At SYN_REPORT, returns the frame when it moved or changed a button;
    // a frame of only the wheel or other buttons gives nothing.
    std::optional<MouseFrame> push(const input_event& ev);

    // After a lost-events marker (SYN_DROPPED) and the SYN_REPORT that ends the loss: the
    // button state must be read again before the next frame.
    bool resync_pending() const { return resync_pending_; }

    // Ends the recovery with the buttons held now (read from the device), or with nothing to
    // keep the last known state. Returns a frame without motion when the buttons changed.
    // A record pushed while recovery is pending keeps the last known state.
    std::optional<MouseFrame> resync(std::optional<std::uint8_t> buttons_now);

    // The buttons of the last report.
    std::uint8_t buttons() const { return reported_buttons_; }

private:
    void start_frame();

    std::int64_t dx_ = 0, dy_ = 0;    // mickeys gathered in the current frame
    std::uint8_t frame_buttons_ = 0;  // buttons as the current frame leaves them
    std::uint8_t reported_buttons_ = 0;
    bool dropping_ = false;  // discarding until the next SYN_REPORT
    bool resync_pending_ = false;
    std::int64_t resync_time_us_ = 0;
};

}  // namespace host::evdev
