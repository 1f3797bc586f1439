// Gathers the records of an event device into reports: the events up to and with a SYN_REPORT
// are one report, kept whole for the observers, and its motion and three buttons are the
// driver's report. Pure: records go in, reports come out; it reads no descriptor and no clock.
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

// What the driver gets of one report.
struct DriverReport {
    int dx_mickeys = 0;        // relative counts of the report, positive right
    int dy_mickeys = 0;        // positive down
    std::uint8_t buttons = 0;  // held after the report: bit 0 left, bit 1 right, bit 2 middle
    std::int64_t time_us = 0;  // timestamp of the report's SYN_REPORT, us, the device's clock
    bool has_position = false; // an absolute pointer's: its position follows
    int abs_x = 0, abs_y = 0;  // that position after the report, in the device's units
    friend bool operator==(const DriverReport&, const DriverReport&) = default;
};

// A record's timestamp in microseconds, saturated rather than wrapped for absurd values.
std::int64_t timestamp_us(const input_event& ev);

// Whether a record is one a report keeps: motion and wheels, the mouse buttons and touch, the
// scan code and the device's own time stamp, absolute X and Y, and the SYN markers.
bool kept_in_report(const input_event& ev);

// What one call of the assembler asks of its caller. A device's source and a recording's take
// it the same way: a read-back is answered (by the device, or with nothing), then a report
// goes to the observers and its driver's share, if any, to the driver.
struct Assembled {
    enum class Kind {
        kNothing,   // the report goes on, or the records of a loss are being dropped
        kReport,    // a report ended: events for the observers, perhaps a report for the driver
        kReadBack,  // a loss ended: give read_back() what the device holds now, or nothing
    };
    Kind kind = Kind::kNothing;
    // kReport: the report's events, its SYN_REPORT last, or a lone SYN_DROPPED; valid until
    // the assembler's next call.
    std::span<const input_event> events;
    // kReport: the driver's share, when the report moved or changed one of the driver's
    // buttons or the position; a report of only the wheel or other buttons has none.
    std::optional<DriverReport> driver;
};

class ReportAssembler {
public:
    // Motion of one report is limited to this many mickeys per axis, far more than any mouse
    // reports at once; it keeps the driver's arithmetic in range for any input.
    static constexpr int kMaxReportMickeys = 32767;
    // A report keeps at most this many events (a kernel's holds far fewer); the rest of an
    // endless one still counts for the driver but is not kept.
    static constexpr std::size_t kMaxReportEvents = 1024;

    // Makes this an absolute pointer's assembler, at this position before its first ABS_X
    // and ABS_Y (asked at open): from then on a change of position is a driver's report too.
    void set_position(int abs_x, int abs_y);

    // Takes one record: a SYN_REPORT ends a report; a SYN_DROPPED is a report alone, and the
    // SYN_REPORT that ends the loss after it asks for a read-back.
    [[nodiscard]] Assembled push(const input_event& ev);

    // Answers a read-back with the state read from the device, or with nothing to keep the
    // last known state. What changed is a report of its own, stamped with the SYN_REPORT that
    // ended the loss, whose driver's share has no motion. Nothing when no read-back is asked
    // for; a record pushed instead keeps the last known state.
    [[nodiscard]] Assembled read_back(std::optional<DeviceState> now);

    // The driver's buttons of the last report.
    std::uint8_t buttons() const { return driver_buttons(reported_bits_); }
    // Every mouse button held after the last report.
    ButtonBits button_bits() const { return reported_bits_; }

private:
    void start_report();
    void keep(const input_event& ev);
    DriverReport driver_report(std::int64_t time_us) const;
    Assembled ended(std::optional<DriverReport> driver) const;

    std::int64_t dx_ = 0, dy_ = 0;  // mickeys gathered in the current report
    ButtonBits gathered_bits_ = 0;  // buttons as the current report leaves them
    ButtonBits reported_bits_ = 0;
    bool has_position_ = false;
    int gathered_x_ = 0, gathered_y_ = 0;  // position as the current report leaves it
    int reported_x_ = 0, reported_y_ = 0;
    std::vector<input_event> events_;  // kept events of the current report
    std::vector<input_event> ended_;   // the last report ended
    bool dropping_ = false;            // discarding until the next SYN_REPORT
    bool read_back_pending_ = false;
    std::int64_t read_back_time_us_ = 0;
};

}  // namespace host::evdev
