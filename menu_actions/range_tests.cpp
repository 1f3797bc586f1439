// The cursor range tests: a minimum and a maximum are typed for one axis, limited to the
// screen, and applied with the other axis's range kept; then the main loop is in range mode.
#include "menu_actions/range_tests.h"

#include "control/polling.h"
#include "control/shared_state.h"
#include "menu_actions/read_data.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"
#include "screen/message.h"
#include "screen/mouse_picture.h"

namespace mousetest {

namespace {

// What SetXRang and SetYRang share: the texts and the two fields. The values come back
// limited to 0..limit, not yet ordered.
void ReadRange(const char* title, const char* hint, std::int16_t limit, std::int16_t& sx,
               std::int16_t& sy) {
    DispKey(1, 0);
    textcolor(15);
    gotoxy(15, 21);
    cprintf("%s", title);
    gotoxy(15, 23);
    cprintf("    Minimum=     Maximum=");
    textcolor(12);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(15, 24);
    cprintf("%s", hint);
    ReadTwoFields(27, 0, 40, limit, sx, sy);
    if (sx > limit) sx = limit;
    if (sy > limit) sy = limit;
}

// After the values are stored: the message area gives way to the range-mode texts.
void Invite(const char* invitation) {
    ClrMessage();
    Hide_Mouse();
    gotoxy(3, 22);
    textcolor(12);
    if (VRAMseg == MonoSeg) textcolor(7);
    Hide_Cursor();
    cprintf("%s", invitation);
    ShowRange();
}

}  // namespace

void SetXRang() {
    std::int16_t sx, sy;
    ReadRange("Set X Range Of Cursor Location", "Range : 0 (Min.) --- 632 (Max.)", 632, sx, sy);
    RX1 = sx;
    RX2 = sy;
    Invite("          You Can Do Set Y Range Function");
    CHKEntry = 5;
}

void SetYRang() {
    std::int16_t sx, sy;
    ReadRange("Set Y Range Of Cursor Location", "Range : 0 (Min.) --- 192 (Max.)", 192, sx, sy);
    RY1 = sx;
    RY2 = sy;
    Invite("          You Can Do Set X Range Function");
    CHKEntry = 4;
}

// Entered with the mouse cursor hidden; shows the reset hint, makes "Range" blink in the
// range panel's heading and applies both ranges.
void ShowRange() {
    gotoxy(3, 24);
    textcolor(14);
    if (VRAMseg == MonoSeg) textcolor(7);
    cprintf("        Press Mouse RIGHT Key To Reset Range");
    gotoxy(65, 7);
    textcolor(140);
    if (VRAMseg == MonoSeg) textcolor(135);
    cprintf("Range");
    SetXY();
    Show_Mouse();
}

}  // namespace mousetest
