// The small interface a host implements so the machine can reach the real world:
// a clock, an input source (keyboard and mouse reports) and a display.
// The machine includes no host; hosts include this header and nothing else of the machine
// except the plain value types below.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace machine {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr int kVideoBytes = kColumns * kRows * 2;  // character byte, attribute byte

// BIOS video modes a display reports.
inline constexpr std::uint8_t kModeColourText = 3;
inline constexpr std::uint8_t kModeMonoText = 7;
inline constexpr std::uint8_t kModeNoText = 6;  // 640 x 200 graphics: no text screen to draw on

// A change counter per row of cells: a row whose counter has not moved holds what it held.
using RowCounters = std::array<std::uint64_t, kRows>;

// What the display shows: the cells and the hardware text cursor.
struct Frame {
    const std::array<std::uint8_t, kVideoBytes>& cells;
    bool cursor_visible;  // false for the shape that hides the cursor
    int cursor_col;       // 1-based console position the hardware cursor stands on
    int cursor_row;
    // The rows' change counters, so a display compares only the rows written since its last
    // frame; without them every row may have changed.
    const RowCounters* row_changes = nullptr;
    // Its shape: the first and last scan line of the character cell it covers.
    std::uint8_t cursor_start = 6;
    std::uint8_t cursor_end = 7;
};

// Mouse buttons as the driver reports them: bit 0 left, bit 1 right, bit 2 middle.
enum MouseButton : std::uint8_t { kLeft = 1, kRight = 2, kMiddle = 4 };

// An absolute pointer report, as a terminal gives it: the position in virtual-screen pixels
// (8 x 8 a cell, 0-639 by 0-199), the mickeys of the motion since the source's report before
// it (as PointerMotion counts them), and the buttons held.
struct PointerReport {
    int pixel_x = 0, pixel_y = 0;
    int dx_mickeys = 0, dy_mickeys = 0;
    std::uint8_t buttons = 0;
    friend bool operator==(const PointerReport&, const PointerReport&) = default;
};

// The one count of an absolute pointer's mickeys, kept by its source: the driver and whatever
// watches the source (a recording, the diagnosis) are given the same mickeys, so a recording
// of a pointer replays as the motion the driver saw. A pixel across is one mickey and a pixel
// down two (a cell is 8 across and 16 down, the driver's default resolution); the first
// position has none.
class PointerMotion {
public:
    PointerReport report_at(int pixel_x, int pixel_y, std::uint8_t buttons) {
        PointerReport report{pixel_x, pixel_y, 0, 0, buttons};
        if (have_position_) {
            report.dx_mickeys = pixel_x - pixel_x_;
            report.dy_mickeys = (pixel_y - pixel_y_) * 2;
        }
        have_position_ = true;
        pixel_x_ = pixel_x;
        pixel_y_ = pixel_y;
        return report;
    }

private:
    bool have_position_ = false;
    int pixel_x_ = 0, pixel_y_ = 0;  // the last report's position
};

// Where a host delivers what it has read. One call per keystroke or mouse report.
class InputSink {
public:
    virtual ~InputSink() = default;
    // A BIOS keystroke: scan code x 256 + character code.
    virtual void key_pressed(std::uint16_t keystroke) = 0;
    // An absolute pointer report (a terminal's, an absolute device's), its mickeys counted by
    // its source's PointerMotion.
    virtual void pointer_report(const PointerReport& report) = 0;
    // A relative report, as an input device gives it, in mickeys, with the buttons held.
    virtual void mickey_report(int dx_mickeys, int dy_mickeys, std::uint8_t buttons) = 0;
    // The input has ended for good (end of file, hung-up terminal).
    virtual void input_closed() = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time in microseconds since an arbitrary origin.
    virtual std::uint64_t now_us() = 0;
    // Local time of day, in microseconds since local midnight, at now_us() == 0.
    virtual std::uint64_t time_of_day_at_origin_us() = 0;
};

class Input {
public:
    virtual ~Input() = default;
    // Delivers whatever is ready now, without blocking.
    virtual void read(InputSink& sink) = 0;
    // Blocks until input may be ready or the clock reaches deadline_us (absolute, Clock time);
    // without a deadline, until input may be ready. The host may return earlier for deadlines
    // of its own (blink); the machine then looks again.
    virtual void wait(std::optional<std::uint64_t> deadline_us) = 0;
    // Blocks until the clock reaches deadline_us, leaving what arrives meanwhile for the next
    // read. The machine sleeps so when it holds a frame it may not show before then: input read
    // sooner could not be shown sooner, and is read in one batch instead. The host may return
    // earlier for its own needs (signals, blink); the machine then looks again.
    virtual void sleep_until(std::uint64_t deadline_us) = 0;
    // Mouse buttons of the mouse source: 2 or 3, or 0 when there is no usable mouse.
    virtual int mouse_buttons() = 0;
};

class Display {
public:
    virtual ~Display() = default;
    // BIOS video mode: kModeColourText, kModeMonoText or kModeNoText.
    virtual std::uint8_t video_mode() = 0;
    // Shows the frame; the host sends only what changed since its last frame. The machine
    // presents at most one frame every few milliseconds.
    virtual void present(const Frame& frame) = 0;
    // Text the program writes to standard output.
    virtual void write_stdout(std::string_view text) = 0;
};

// A host bundles the three; each may be a different object.
struct Host {
    Clock& clock;
    Input& input;
    Display& display;
};

}  // namespace machine
