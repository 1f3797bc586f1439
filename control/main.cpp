/*
 * Brings up the text screen and the mouse driver, then polls without end and turns left clicks on
 * menu boxes into tests. A pass reads the mouse into shared globals, lets ShowKEY latch a new
 * click in Count, maps the text cell to Entry and runs that entry if Accepted allows it. While
 * range mode is on, CHKEntry narrows the choice to one entry, and the right button leads to
 * RangeReset instead.
 */
#include "control/main.h"

#include "control/polling.h"
#include "control/shared_state.h"
#include "menu_actions/reset_cursor_position.h"
#include "menu_actions/pixel_ratio.h"
#include "menu_actions/range_tests.h"
#include "menu_actions/report_rate.h"
#include "menu_actions/text_cursor.h"
#include "menu_actions/tracking_speed.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"
#include "screen/message.h"
#include "screen/title.h"

namespace mousetest {

namespace {

// Normal ends report success: a status of 1 would tell the shell the program failed.
constexpr int kNormalExit = 0;
constexpr int kFailureExit = 1;

[[noreturn]] void ExitSequence() {
    Reset();
    MaskSelect();
    textcolor(7);
    clrscr();
    Change_Cursor(11, 12);
    exit(kNormalExit);
}

void RunEntry() {
    switch (Entry) {
        case 0: INITM(); break;
        case 1: EnCursor(); break;
        case 2: DiCursor(); break;
        case 3: SetPos(); break;
        case 4: SetXRang(); break;
        case 5: SetYRang(); break;
        case 6:
            TextCur();
            MaskSelect();  // the rebuilt screen lost the highlight; the tail removes it again
            break;
        case 7: ReadPos(); break;
        case 8: MovPixel(); break;
        case 9: RepRate(); break;
        case 10: TrkSpeed(); break;
        // Accepted lets through 0 to 11, so what arrives here is entry 11.
        default: ExitSequence();
    }
}

// The right button in range mode: back to the full range, range mode off.
void RangeReset() {
    Entry = CHKEntry == 4 ? 5 : 4;
    CHKEntry = 0;
    Hide_Mouse();
    textcolor(7);
    gotoxy(65, 7);
    cprintf("Range");
    RX1 = 0;
    RX2 = 632;
    RY1 = 0;
    RY2 = 192;
    SetXY();
}

// A keystroke waiting is read; Q or q quits unless range mode is on.
void CheckQuitKey() {
    if (bioskey(1) == 0) return;
    const int key = bioskey(0);
    // 0xDF clears the lower-case bit and drops the scan code, so q (0x71) and Q both compare as
    // 0x51. In range mode the key is still consumed.
    if ((key & 0xDF) == 0x51 && CHKEntry == 0) QuitSequence();
}

bool Accepted() {
    if (Entry >= 12 || Count != 1) return false;
    return CHKEntry == 0 || Entry == CHKEntry;
}

void RunAcceptedEntry() {
    // AfterTestTail skips MaskSelect while range mode is on, so the entry run before is still
    // marked. Entry points at it for one MaskSelect and is then restored: with CHKEntry 5, that is
    // entry 4.
    if (CHKEntry != 0) {
        const std::uint8_t chg = Entry;
        Entry = CHKEntry == 5 ? 4 : 5;
        Hide_Mouse();
        ClrMessage();
        MaskSelect();
        Entry = chg;
        Show_Mouse();
    }
    Hide_Mouse();
    MaskSelect();
    textcolor(15);
    gotoxy(3, 24);
    cprintf("%51s", "");
    RunEntry();
}

void AfterTestTail() {
    if (CHKEntry == 0) {
        MaskSelect();
        ClrMessage();
    }
    Show_Mouse();
}

}  // namespace

void VideoType() {
    REGS r;
    r.x.ax = 0x0F00;
    int86(0x10, &r, &r);
    const std::uint8_t page = r.h.bh;
    VRAMseg = 0;
    // AH carries the column count, so the mask keeps just the low bits of the mode. Other modes
    // leave VRAMseg at 0, on which main gives up.
    switch (r.x.ax & 0x0F) {
        case 3:
            VRAMseg = ColourSeg;
            break;
        case 2:  // mode 2 is grouped with the monochrome mode: same cells, grey colours
        case 7:
            VRAMseg = MonoSeg;
            break;
        default:
            break;
    }
    REGS p;
    p.x.ax = static_cast<std::uint16_t>(0x0500 + page);
    int86(0x10, &p, &p);
    REGS c;
    c.x.ax = 0x0100;
    c.x.cx = 0x0F00;
    int86(0x10, &c, &c);
}

void HitTest() {
    Entry = 12;
    if (1 < CX && CX < 53 && 1 < CY && CY < 20) {
        // Column 27 passes neither test, so Entry stays at 12 or more, meaning none. Cell (30, 9)
        // gives 6 + 7 / 3 = 8.
        if (CX < 27) Entry = 0;
        if (CX > 27) Entry = 6;
        Entry = static_cast<std::uint8_t>(Entry + (CY - 2) / 3);
    }
}

void QuitSequence() {
    Reset();
    textcolor(7);
    clrscr();
    Change_Cursor(11, 12);
    exit(kNormalExit);
}

void main() {
    VideoType();
    if (VRAMseg == 0) {
        printf(" Display Card Text Mode Error\n");
        exit(kFailureExit);
    }
    textattr(7);
    clrscr();
    SHOWTITAL();
    if (Reset() == 0) {
        printf(" Mouse not installed\n");
        Change_Cursor(11, 12);
        exit(kFailureExit);
    }
    Mode = static_cast<std::uint8_t>(Get_Button_Num());
    DramTitle();
    Init();
    CHKEntry = 0;
    Show_Mouse();

    for (;;) {
        Get_Mouse();
        ShowKEY();
        if ((OKEY & 2) && CHKEntry != 0) {
            RangeReset();
            AfterTestTail();
        } else {
            CheckQuitKey();
            HitTest();
            if (Accepted()) {
                RunAcceptedEntry();
                AfterTestTail();
            }
        }
        // A click that hit nothing is dropped here; kept, it would fire once the cursor moved onto
        // a box.
        Count = 0;
    }
}

}  // namespace mousetest
