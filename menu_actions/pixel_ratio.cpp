// The mickey-to-pixel ratio test: a typed ratio stays in force while the user moves the
// mouse, until the right button; then the driver's 8 and 16 are restored.
#include "menu_actions/pixel_ratio.h"

#include "control/polling.h"
#include "control/shared_state.h"
#include "menu_actions/read_data.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"
#include "screen/mouse_picture.h"

namespace mousetest {

void MovPixel() {
    DispKey(1, 0);
    textcolor(15);
    gotoxy(13, 21);
    cprintf("Set Mouse Motion/Pixel Ratio");
    gotoxy(13, 22);
    cprintf("( Default Value X=8 , Y=16 )");
    gotoxy(13, 23);
    cprintf("New Ratio : X=      Y=");
    textcolor(12);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(13, 24);
    cprintf("1 Mouse Motion = 1/Resolution)");
    std::int16_t sx, sy;
    ReadTwoFields(27, 8, 35, 16, sx, sy);
    Hide_Cursor();
    gotoxy(3, 24);
    textcolor(14);
    Hide_Mouse();
    if (VRAMseg == MonoSeg) textcolor(7);
    // A zero ratio is refused: the driver keeps the one it has.
    if (sx == 0 || sy == 0) {
        cprintf("   Input Value '0' Error Press RIGHT Key To Quit");
    } else {
        cprintf("        Press Mouse RIGHT Key To Reset Range ");
        Set_Pixel_Ratio(sx, sy);
    }
    Show_Mouse();
    while ((MKEY & 2) == 0) {
        Get_Mouse();
        ShowKEY();
    }
    Set_Pixel_Ratio(8, 16);
}

}  // namespace mousetest
