// The machine's services the live views call, as the program calls them: through the software
// interrupt, and video memory for the screen they leave.
#pragma once

#include <cstdint>

#include "machine/machine.h"
#include "machine/registers.h"

namespace diagnosis_view {

inline void set_cursor_shape(machine::Machine& m, std::uint8_t start, std::uint8_t end) {
    machine::Registers r;
    r.ax = 0x0100;  // INT 10h function 01h: cursor shape, first line in CH, last in CL
    r.cx = static_cast<std::uint16_t>(start << 8 | end);
    m.interrupt(0x10, r);
}

inline std::uint8_t video_mode(machine::Machine& m) {
    machine::Registers r;
    r.ax = 0x0F00;  // INT 10h function 0Fh: the current mode in AL
    m.interrupt(0x10, r);
    return r.al();
}

// INT 33h function 0: the driver reset, which also settles the terminal's mouse modes; false
// when there is no usable mouse.
inline bool reset_mouse(machine::Machine& m) {
    machine::Registers r;
    r.ax = 0x0000;
    m.interrupt(0x33, r);
    return r.ax == 0xFFFF;
}

// Blank cells in light grey on black, as the view leaves the screen.
inline void clear_screen(machine::Machine& m) {
    for (int i = 0; i < machine::kVideoBytes; i += 2) {
        m.video().write(i, ' ');
        m.video().write(i + 1, 0x07);
    }
}

// The way out the program takes: the driver reset, a cleared screen and the cursor back, shown.
inline void leave_view(machine::Machine& m) {
    reset_mouse(m);
    clear_screen(m);
    set_cursor_shape(m, 11, 12);
    m.flush_display();
}

}  // namespace diagnosis_view
