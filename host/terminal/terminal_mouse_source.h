// The terminal as the mouse driver's source: a terminal's mouse report (a 1-based cell, or
// pixels in SGR-pixel mode) becomes an absolute pointer report in virtual-screen pixels.
#pragma once

#include "host/terminal/input_decoder.h"
#include "machine/host.h"

namespace host::terminal {

class TerminalMouseSource {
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

    void deliver(const MouseReport& report, machine::InputSink& sink) const;

private:
    int cell_width_px_ = 0, cell_height_px_ = 0;
    int first_pixel_ = 1;
};

}  // namespace host::terminal
