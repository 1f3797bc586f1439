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

void TerminalMouseSource::deliver(const MouseReport& r, machine::InputSink& sink) const {
    const Point p = to_virtual(r);
    sink.pointer_report(p.pixel_x, p.pixel_y, static_cast<std::uint8_t>(r.buttons & 7));
}

}  // namespace host::terminal
