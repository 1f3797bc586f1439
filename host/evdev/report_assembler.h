// Gathers the records of an event device into frames: every event up to a SYN_REPORT is one
// frame, kept whole for the observers, and the motion and three buttons of a frame are one
// report for the driver. Pure: records go in, frames come out; it reads no descriptor and no
// clock.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace host::evdev {

// The mouse buttons of a device as bits: BTN_LEFT + n is bit n (LEFT, RIGHT, MIDDLE, SIDE,
// EXTRA, FORWARD, BACK, TASK), BTN_TOUCH is bit 8. The low three bits are the driver's mask.
using ButtonBits = std::uint16_t;
inline constexpr ButtonBits kTouchBit = 1U << 8;

// The bit of a button code, or 0 for a code that is no mouse button.
ButtonBits button_bit(std::uint16_t code);
// The driver's three buttons (bit 0 left, 1 right, 2 middle); a touch is the left button.
std::uint8_t driver_buttons(ButtonBits bits);

// What a device is asked for again after lost events.
struct DeviceState {
    ButtonBits buttons = 0;
    std::optional<int> abs_x, abs_y;  // an absolute pointer's position, device units
};

// One report for the driver.
struct DriverReport {
    int dx_mickeys = 0;        // relative counts of the frame, positive right
    int dy_mickeys = 0;        // positive down
    std::uint8_t buttons = 0;  // held after the frame: bit 0 left, bit 1 right, bit 2 middle
    std::int64_t time_us = 0;  // timestamp of the frame's SYN_REPORT, us, the device's clock
    bool has_position = false; // an absolute pointer's: its position follows
    int abs_x = 0, abs_y = 0;  // that position after the frame, in the device's units
    friend bool operator==(const DriverReport&, const DriverReport&) = default;
};

// A record's timestamp in microseconds, saturated rather than wrapped for absurd values.
std::int64_t timestamp_us(const input_event& ev);

// Whether a record is one a frame keeps: motion and wheels, the mouse buttons and touch, the
// scan code and the device's own time stamp, absolute X and Y, and the SYN markers.
bool kept_in_report(const input_event& ev);

class ReportAssembler {
public:
    // Motion of one frame is limited to this many mickeys per axis, far more than any mouse
    // reports in one frame; it keeps the driver's arithmetic in range for any input.
    static constexpr int kMaxReportMickeys = 32767;
    // A frame keeps at most this many events (a kernel frame holds far fewer); the rest of
    // an endless one still counts for the report but is not kept.
    static constexpr std::size_t kMaxReportEvents = 1024;

    // Makes this an absolute pointer's assembler, at this position before its first ABS_X
    // and ABS_Y (asked at open): from then on a change of position is a report too.
    void set_position(int abs_x, int abs_y);

    // Takes one record. At SYN_REPORT, returns the report when it moved or changed one of the
    // driver's buttons; a frame of only the wheel or other buttons gives no report.
    std::optional<DriverReport> push(const input_event& ev);

    // The events of the frame the last push() or resync() ended, its SYN_REPORT last; a lone
    // SYN_DROPPED when the kernel lost events; empty when that call ended no frame.
    std::span<const input_event> ended_report() const { return ended_; }

    // After a lost-events marker (SYN_DROPPED) and the SYN_REPORT that ends the loss: the
    // device's state must be read again before the next frame.
    bool resync_pending() const { return resync_pending_; }

    // Ends the recovery with the state read from the device, or with nothing to keep the last
    // known state. What changed becomes a frame of its own (ended_report(), stamped with the
    // SYN_REPORT that ended the loss); returns a report without motion when the driver's
    // buttons or the position changed. A record pushed while recovery is pending keeps the
    // last known state.
    std::optional<DriverReport> resync(std::optional<DeviceState> now);

    // The driver's buttons of the last report.
    std::uint8_t buttons() const { return driver_buttons(reported_bits_); }
    // Every mouse button held after the last frame.
    ButtonBits button_bits() const { return reported_bits_; }

private:
    void start_report();
    void keep(const input_event& ev);
    DriverReport report(std::int64_t time_us) const;

    std::int64_t dx_ = 0, dy_ = 0;  // mickeys gathered in the current frame
    ButtonBits gathered_bits_ = 0;     // buttons as the current frame leaves them
    ButtonBits reported_bits_ = 0;
    bool has_position_ = false;
    int gathered_x_ = 0, gathered_y_ = 0;       // position as the current frame leaves it
    int reported_x_ = 0, reported_y_ = 0;
    std::vector<input_event> events_;  // kept events of the current frame
    std::vector<input_event> ended_;   // the last frame ended
    bool dropping_ = false;            // discarding until the next SYN_REPORT
    bool resync_pending_ = false;
    std::int64_t resync_time_us_ = 0;
};

}  // namespace host::evdev
