// Terminal mouse reports to virtual-screen pixels: cells 8 x 8, pixels scaled by the cell
// size, everything clamped into the 640 x 200 screen.
#include "host/terminal/terminal_mouse_source.h"

#include <algorithm>
#include <string_view>

namespace host::terminal {

namespace {

constexpr int kCellPixels = 8;  // a text cell is 8 x 8 pixels of the virtual screen
constexpr int kMaxX = machine::kColumns * kCellPixels - 1;
constexpr int kMaxY = machine::kRows * kCellPixels - 1;

}  // namespace

TerminalMouseSource::Point TerminalMouseSource::to_virtual(const MouseReport& r) const {
    if (r.pixels && cell_width_px_ > 0 && cell_height_px_ > 0) {
        // Pixel reports are not clamped by the terminal and may lie outside the window.
        const long x = (static_cast<long>(r.x) - first_pixel_) * kCellPixels / cell_width_px_;
        const long y = (static_cast<long>(r.y) - first_pixel_) * kCellPixels / cell_height_px_;
        return {static_cast<int>(std::clamp<long>(x, 0, kMaxX)), static_cast<int>(std::clamp<long>(y, 0, kMaxY))};
    }
    const int col = std::clamp(r.x, 1, machine::kColumns);
    const int row = std::clamp(r.y, 1, machine::kRows);
    return {(col - 1) * kCellPixels, (row - 1) * kCellPixels};
}

int TerminalMouseSource::first_pixel_of(const char* term, const char* kitty_window_id) {
    const bool kitty = (term != nullptr && std::string_view(term) == "xterm-kitty") ||
                       (kitty_window_id != nullptr && *kitty_window_id != '\0');
    return kitty ? 0 : 1;
}

void TerminalMouseSource::deliver(const MouseReport& r, machine::InputSink& sink) {
    const Point p = to_virtual(r);
    const machine::PointerReport report =
        motion_.report_at(p.pixel_x, p.pixel_y, static_cast<std::uint8_t>(r.buttons & 7));
    if (!observers_.empty()) {
        stamp();
        // The mickeys the driver is given with the report.
        if (report.dx_mickeys != 0) add(EV_REL, REL_X, report.dx_mickeys);
        if (report.dy_mickeys != 0) add(EV_REL, REL_Y, report.dy_mickeys);
        constexpr std::uint16_t kCodes[kButtons] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};
        for (int b = 0; b < kButtons; ++b) {
            const unsigned bit = 1U << b;
            if ((report.buttons & bit) != (buttons_ & bit))
                add(EV_KEY, kCodes[b], (report.buttons & bit) != 0 ? 1 : 0);
        }
        send_report();
    }
    buttons_ = report.buttons;
    sink.pointer_report(report);
}

void TerminalMouseSource::deliver(const MouseExtra& e) {
    if (observers_.empty()) return;
    stamp();
    if (e.button >= 4 && e.button <= 7) {
        // 4 up and 5 down on the wheel, 6 left and 7 right on the horizontal one.
        const bool vertical = e.button <= 5;
        const int step = e.button == 4 || e.button == 7 ? 1 : -1;
        add(EV_REL, vertical ? REL_WHEEL : REL_HWHEEL, step);
        add(EV_REL, vertical ? REL_WHEEL_HI_RES : REL_HWHEEL_HI_RES, step * 120);
    } else if (e.button >= 8 && e.button <= 11) {
        constexpr std::uint16_t kCodes[4] = {BTN_SIDE, BTN_EXTRA, BTN_FORWARD, BTN_BACK};
        add(EV_KEY, kCodes[e.button - 8], e.pressed ? 1 : 0);
    } else {
        return;
    }
    send_report();
}

void TerminalMouseSource::stamp() {
    if (in_read_ && read_stamped_) return;
    report_us_ = now_us_();
    read_stamped_ = true;
}

void TerminalMouseSource::add(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    report_.push_back(make_input_event(report_us_, type, code, value));
}

void TerminalMouseSource::send_report() {
    add(EV_SYN, SYN_REPORT, 0);
    observers_.device_report(report_);
    report_.clear();
}

}  // namespace host::terminal
