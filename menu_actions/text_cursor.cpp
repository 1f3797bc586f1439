// The text cursor picker: the main screen gives way to a grid of all 256 character codes;
// a left click on one makes it the driver's text cursor, the right button leaves without.
#include "menu_actions/text_cursor.h"

#include "control/polling.h"
#include "control/shared_state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/mouse_driver.h"
#include "screen/message.h"
#include "screen/title.h"

namespace mousetest {

void TextCur() {
    delay(768);
    MaskSelect();  // the highlight goes before the screen does
    textcolor(10);
    if (VRAMseg == MonoSeg) textcolor(7);
    clrscr();
    textcolor(12);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(23, 2);
    cprintf("***** Select TEXT Mouse Cursor *****");
    // Straight into video memory, so that 7, 8, 10 and 13 show as glyphs too.
    const std::uint8_t grid_attribute = VRAMseg == MonoSeg ? 7 : 10;
    for (signed char y = 0; y < 16; ++y) {
        for (signed char x = 0; x < 16; ++x) {
            const auto offset = static_cast<std::uint16_t>(160 * y + 10 * x + 484);
            pokeb(VRAMseg, offset, static_cast<std::uint8_t>(16 * y + x));
            pokeb(VRAMseg, static_cast<std::uint16_t>(offset + 1), grid_attribute);
        }
    }
    textcolor(11);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(21, 21);
    cprintf("Press LEFT Key To Select The Text Cursor");
    gotoxy(21, 23);
    cprintf("    Press RIGHT Key To Quit The Mode");
    Show_Mouse();
    Show_Mouse();
    for (;;) {
        RDMouse();
        if (MKEY & 2) break;
        // Only a fresh left press, and only on a character: the click that chose the menu
        // entry is still in OKEY.
        if ((MKEY & 1) != (OKEY & 1) && (MKEY & 1) && CY >= 4 && CY <= 19 && CX >= 3 && CX <= 78 &&
            (CX - 3) % 5 == 0) {
            const int code = (CY - 4) * 16 + (CX - 3) / 5;
            Set_Text_Cursor(0, 0, static_cast<std::int16_t>(0x2F00 | code));
            break;
        }
        OKEY = MKEY;
    }
    OKEY = MKEY;
    Hide_Mouse();
    DramTitle();
    SetXY();
    Show_Mouse();
}

}  // namespace mousetest
