/*
 * Copies the driver's state into the shared globals and redraws the position and the buttons only
 * where they differ from OX, OY and OKEY. ShowKEY works on the MKEY that Get_Mouse has just read,
 * so Get_Mouse must come first.
 */
#include "control/polling.h"

#include <utility>

#include "control/shared_state.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"
#include "screen/mouse_picture.h"

namespace mousetest {

void RDMouse() {
    REGS in, out;
    in.x.ax = 3;
    int86(0x33, &in, &out);
    MKEY = static_cast<std::int16_t>(out.x.bx);
    X = static_cast<std::int16_t>(out.x.cx);
    Y = static_cast<std::int16_t>(out.x.dx);
    // Cells are 8 pixels wide and high and count from 1: X 632 gives column 80, Y 192 gives row
    // 25.
    CX = static_cast<std::int16_t>(X / 8 + 1);
    CY = static_cast<std::int16_t>(Y / 8 + 1);
}

void Get_Mouse() {
    RDMouse();
    if (X != OX || Y != OY) {
        textcolor(7);
        gotoxy(61, 13);
        Hide_Mouse();
        cprintf("X  %3d  Y  %3d", X, Y);
        Show_Mouse();
    }
    OX = X;
    OY = Y;
}

void ShowKEY() {
    if ((MKEY & 1) != (OKEY & 1)) {
        DispKey(1, static_cast<signed char>(MKEY & 1));
        // Latches on the press edge, so a button held down gives one click.
        if ((MKEY & 1) == 1 && Count == 0) Count = 1;
    }
    if ((MKEY & 2) != (OKEY & 2)) DispKey(2, static_cast<signed char>(MKEY & 2));
    if ((MKEY & 4) != (OKEY & 4)) DispKey(3, static_cast<signed char>(MKEY & 4));
    OKEY = MKEY;
}

void SetXY() {
    Hide_Mouse();
    if (RX1 > RX2) std::swap(RX1, RX2);
    if (RY1 > RY2) std::swap(RY1, RY2);
    Set_X_Range(RX1, RX2);
    Set_Y_Range(RY1, RY2);
    textcolor(7);
    gotoxy(60, 8);
    cprintf("X  %3d  TO  %3d", RX1, RX2);
    gotoxy(60, 9);
    cprintf("Y  %3d  TO  %3d", RY1, RY2);
    Show_Mouse();
}

void Init() {
    Count = 0;
    RX1 = 0;
    RY1 = 0;
    RX2 = 632;
    RY2 = 192;
    Reset();
    SetXY();
}

}  // namespace mousetest
