// The mouse picture in the lower right of the main screen: its frame, the dividers and label
// for a two- or three-button mouse, and the button areas that fill while a button is held.
#include "screen/mouse_picture.h"

#include "control/shared_state.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"

namespace mousetest {

namespace {

// Button area columns: for Mode 2, then Mode 3, the pairs (first column, column after the
// last) of buttons 1, 2 and 3. A two-button mouse has no middle area.
constexpr signed char ss[12] = {59, 67, 68, 76, 0, 0, 59, 64, 71, 76, 65, 70};

void PutAt(int x, int y, int c) {
    gotoxy(x, y);
    putch(c);
}

}  // namespace

void MouseMode() {
    textcolor(14);
    if (Mode == 3) textcolor(10);
    if (VRAMseg == MonoSeg) textcolor(7);
    for (int c = 59; c <= 75; ++c) {
        PutAt(c, 15, 196);
        PutAt(c, 20, 196);
        PutAt(c, 24, 196);
    }
    for (int row = 16; row <= 23; ++row) {
        PutAt(58, row, 179);
        PutAt(76, row, 179);
    }
    PutAt(58, 15, 218);
    PutAt(76, 15, 191);
    PutAt(58, 20, 195);
    PutAt(76, 20, 180);
    PutAt(58, 24, 192);
    PutAt(76, 24, 217);
    gotoxy(66, 23);
    cprintf("Mode");
    if (Mode == 3)
        PCmouse();
    else
        Microsoft();
}

void PCmouse() {
    for (int row = 16; row <= 19; ++row) {
        PutAt(64, row, 179);
        PutAt(70, row, 179);
    }
    PutAt(64, 15, 194);
    PutAt(70, 15, 194);
    PutAt(64, 20, 193);
    PutAt(70, 20, 193);
    gotoxy(62, 22);
    cprintf("Mouse System");
}

void Microsoft() {
    for (int row = 16; row <= 19; ++row) PutAt(67, row, 179);
    PutAt(67, 15, 194);
    PutAt(67, 20, 193);
    gotoxy(62, 22);
    cprintf(" Microsoft  ");
}

// A Mode other than 3 uses the two-button columns, as the picture drawn for it has them;
// a button number outside 1-3 has no area.
void DispKey(signed char k, signed char t) {
    Hide_Mouse();
    textcolor(7);
    if (k >= 1 && k <= 3) {
        const int m = Mode == 3 ? 3 : 2;
        const int i = (m - 2) * 6 + (k - 1) * 2;
        for (int k1 = 16; k1 <= 19; ++k1)
            // The columns in ss are 0-76, none negative.
            // NOLINTNEXTLINE(bugprone-signed-char-misuse)
            for (int k2 = ss[i]; k2 < ss[i + 1]; ++k2) {
                gotoxy(k2, k1);
                putch(t != 0 ? 219 : 32);
            }
    }
    Show_Mouse();
}

}  // namespace mousetest
