// The menu tests of driver reset, cursor show and hide, set position, and the live reading
// of buttons and position. Each writes into the message area, which the main loop clears.
#include "menu_actions/reset_cursor_position.h"

#include "control/polling.h"
#include "control/shared_state.h"
#include "menu_actions/read_data.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"
#include "screen/mouse_picture.h"

namespace mousetest {

void INITM() {
    textcolor(15);
    gotoxy(18, 22);
    cprintf("Initial MOUSE Driver");
    Init();
    Show_Mouse();
    delay(768);
}

void EnCursor() {
    textcolor(15);
    gotoxy(19, 22);
    cprintf("SHOW MOUSE CURSOR");
    Show_Mouse();
    delay(768);
}

// The main loop's hide keeps the cursor off the screen until the right button is down.
void DiCursor() {
    textcolor(15);
    gotoxy(19, 22);
    cprintf("HIDE MOUSE CURSOR");
    gotoxy(8, 24);
    textcolor(14);
    if (VRAMseg == MonoSeg) textcolor(7);
    cprintf("Press Mouse RIGHT Key To Enable Cursor");
    while ((MKEY & 2) == 0) {
        Get_Mouse();
        ShowKEY();
    }
}

// The two typed numbers go to the driver as they are: keeping the cursor in range is its job.
void SetPos() {
    DispKey(1, 0);
    textcolor(15);
    gotoxy(16, 21);
    cprintf("Set NEW Cursor Position");
    gotoxy(16, 23);
    cprintf("    X=         Y=");
    textcolor(12);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(10, 24);
    cprintf("X Range => 0--632 , Y Range => 0--192");
    std::int16_t sx, sy;
    ReadTwoFields(22, 0, 33, 0, sx, sy);
    Hide_Cursor();
    Hide_Mouse();
    Set_XY(sx, sy);
    Show_Mouse();
}

// Ends when a key is waiting, and leaves it waiting: the main loop reads it (Q quits).
void ReadPos() {
    textcolor(140);
    if (VRAMseg == MonoSeg) textcolor(135);
    gotoxy(64, 12);
    cprintf("Position");
    textcolor(14);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(13, 23);
    cprintf("Press Any KEY To Quit The Test");
    Show_Mouse();
    while (bioskey(1) == 0) {
        Get_Mouse();
        ShowKEY();
    }
    textcolor(7);
    gotoxy(64, 12);
    Hide_Mouse();
    cprintf("Position");
    Show_Mouse();
}

}  // namespace mousetest
