// The title splash shown once at start-up, and the main screen: the double frame with its
// divider and separator, the twelve menu boxes with their labels, the panels and the title block.
#include "screen/title.h"

#include "control/shared_state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "screen/message.h"
#include "screen/mouse_picture.h"

namespace mousetest {

namespace {

// Menu labels, one row per entry, NUL-padded; written as text, never as formats.
constexpr char String[12][19] = {
    "Reset",       "Enable Cursor", "Disable Cursor",   "Set Cursor Pos.",
    "Set X Range", "Set Y Range",   "Text Cursor",      "Read Btn. & Pos.",
    "Movement/Pixel", "Report Rate", "Tracking Speed",  "Exit",
};

void Repeat(int c, int count) {
    for (int i = 0; i < count; ++i) putch(c);
}

}  // namespace

void SHOWTITAL() {
    textcolor(11);
    if (VRAMseg == MonoSeg) textcolor(7);
    for (int c = 21; c <= 60; ++c) {
        gotoxy(c, 7);
        putch(196);
        gotoxy(c, 10);
        putch(196);
    }
    for (int row = 8; row <= 9; ++row) {
        gotoxy(20, row);
        putch(179);
        gotoxy(61, row);
        putch(179);
    }
    gotoxy(20, 7);
    putch(218);
    gotoxy(61, 7);
    putch(191);
    gotoxy(20, 10);
    putch(192);
    gotoxy(61, 10);
    putch(217);
    textcolor(10);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(27, 8);
    cprintf("     MOUSE TEST PROGRAM");
    gotoxy(27, 9);
    cprintf("         VER. 6.56");
    gotoxy(1, 18);
    delay(2560);
    textcolor(7);
}

void DramTitle() {
    textattr(7);
    clrscr();
    textcolor(11);
    if (VRAMseg == MonoSeg) textcolor(7);

    // Outer frame. The top line wraps the cursor to (1, 2) without scrolling.
    putch(201);
    Repeat(205, 78);
    putch(187);
    for (int row = 2; row <= 24; ++row) {
        gotoxy(1, row);
        putch(186);
        gotoxy(80, row);
        putch(186);
    }
    gotoxy(1, 25);
    putch(200);
    Repeat(205, 78);
    // The last cell goes straight to video memory: putch there would scroll the screen.
    pokeb(VRAMseg, 3998, 188);
    pokeb(VRAMseg, 3999, VRAMseg == MonoSeg ? 7 : 11);

    // Divider and left separator, over the frame.
    gotoxy(54, 1);
    putch(209);
    for (int row = 2; row <= 24; ++row) {
        gotoxy(54, row);
        putch(179);
    }
    gotoxy(54, 25);
    putch(207);
    gotoxy(1, 20);
    putch(199);
    Repeat(196, 52);
    putch(180);

    // Range and position panel boxes.
    for (int c = 58; c <= 76; ++c) {
        gotoxy(c, 6);
        putch(196);
        gotoxy(c, 10);
        putch(196);
        gotoxy(c, 11);
        putch(196);
        gotoxy(c, 14);
        putch(196);
    }
    for (int row = 7; row <= 9; ++row) {
        gotoxy(57, row);
        putch(179);
        gotoxy(77, row);
        putch(179);
    }
    for (int row = 12; row <= 13; ++row) {
        gotoxy(57, row);
        putch(179);
        gotoxy(77, row);
        putch(179);
    }
    gotoxy(57, 6);
    putch(218);
    gotoxy(57, 11);
    putch(218);
    gotoxy(77, 6);
    putch(191);
    gotoxy(77, 11);
    putch(191);
    gotoxy(57, 10);
    putch(192);
    gotoxy(57, 14);
    putch(192);
    gotoxy(77, 10);
    putch(217);
    gotoxy(77, 14);
    putch(217);

    // Menu boxes.
    textcolor(3);
    if (VRAMseg == MonoSeg) textcolor(7);
    for (signed char y = 2; y <= 17; y = static_cast<signed char>(y + 3)) {
        ShowRectan(2, y);
        ShowRectan(28, y);
    }

    MouseMode();

    textcolor(7);
    for (int i = 0; i <= 5; ++i) {
        gotoxy(7, 3 + 3 * i);
        cprintf("%s", String[i]);
        gotoxy(33, 3 + 3 * i);
        cprintf("%s", String[i + 6]);
    }
    gotoxy(60, 7);
    cprintf("**** Range ****");
    gotoxy(60, 12);
    cprintf("*** Position ***");
    gotoxy(23, 20);
    cprintf(" Message ");

    textcolor(10);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(65, 3);
    cprintf("Mouse");
    gotoxy(62, 4);
    cprintf("Test Program");
    gotoxy(62, 5);
    cprintf(" Ver. 6.56");

    ClrMessage();
}

void ShowRectan(signed char x, signed char y) {
    gotoxy(x, y);
    putch(218);
    Repeat(196, 23);
    putch(191);
    gotoxy(x, y + 1);
    putch(179);
    gotoxy(x + 24, y + 1);
    putch(179);
    gotoxy(x, y + 2);
    putch(192);
    Repeat(196, 23);
    putch(217);
}

}  // namespace mousetest
