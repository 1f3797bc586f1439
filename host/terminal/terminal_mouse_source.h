// The terminal as the mouse driver's source: a terminal's mouse report (a 1-based cell, or
// pixels in SGR-pixel mode) becomes an absolute pointer report in virtual-screen pixels. Each
// report, and each wheel step or press of buttons 8-11 (which the driver never sees), is also
// a report for the observers, in the records an event device would give.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "host/mouse_observers.h"
#include "host/mouse_source.h"
#include "host/terminal/input_decoder.h"
#include "machine/host.h"

namespace host::terminal {

class TerminalMouseSource final : public MouseSource {
public:
    static constexpr int kButtons = 3;

    // The size of one cell in the terminal's pixels, for pixel reports (0 when unknown).
    void set_cell_size(int cell_width_px, int cell_height_px) {
        cell_width_px_ = cell_width_px;
        cell_height_px_ = cell_height_px;
    }

    // The number of the first pixel in pixel reports: 1 for xterm and most terminals, 0 for
    // kitty.
    void set_first_pixel(int first_pixel) { first_pixel_ = first_pixel; }
    // kitty is known by its TERM or the variable it sets in its windows.
    static int first_pixel_of(const char* term, const char* kitty_window_id);

    struct Point {
        int pixel_x, pixel_y;
        friend bool operator==(const Point&, const Point&) = default;
    };
    // The virtual-screen position of a report: inside 0-639 x 0-199 whatever it says.
    Point to_virtual(const MouseReport& report) const;

    void add_observer(MouseEventObserver& observer) override { observers_.add(observer); }
    // A terminal's mouse reports carry no time: each is stamped when read (see begin_read).
    Stamps stamps() const override { return Stamps::kWhenRead; }
    // The clock of the reports' time stamps, monotonic microseconds (a test's own clock).
    void set_stamp_clock(std::function<std::int64_t()> now_us) { now_us_ = std::move(now_us); }
    // A read of the terminal begins and ends: the reports it holds share one time stamp, taken
    // at its first report, so that reports read together never tell a length between them.
    // Outside a read every report takes the clock's time.
    void begin_read() { in_read_ = true, read_stamped_ = false; }
    void end_read() { in_read_ = false; }

    // A report to the driver, and to the observers: REL_X and REL_Y the mickeys of the motion,
    // counted once for both (machine::PointerMotion: 1 a pixel across, 2 a pixel down; none
    // on the first report), BTN_LEFT, BTN_RIGHT, BTN_MIDDLE as they change, SYN_REPORT.
    void deliver(const MouseReport& report, machine::InputSink& sink);
    // A wheel step (REL_WHEEL or REL_HWHEEL of 1 with the HI_RES of 120: up and right
    // positive) or a press or release of buttons 8-11 (BTN_SIDE, BTN_EXTRA, BTN_FORWARD,
    // BTN_BACK), to the observers alone.
    void deliver(const MouseExtra& extra);

private:
    void stamp();
    void add(std::uint16_t type, std::uint16_t code, std::int32_t value);
    void send_report();

    int cell_width_px_ = 0, cell_height_px_ = 0;
    int first_pixel_ = 1;
    MouseObservers observers_;
    std::function<std::int64_t()> now_us_ = monotonic_now_us;
    machine::PointerMotion motion_;  // the mickeys of the reports, the driver's and the observers'
    std::uint8_t buttons_ = 0;       // the driver's buttons of the last report
    std::int64_t report_us_ = 0;
    bool in_read_ = false, read_stamped_ = false;  // report_us_ is the read's time
    std::vector<input_event> report_;
};

}  // namespace host::terminal
