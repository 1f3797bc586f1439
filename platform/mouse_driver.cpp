/*
 * Turns each mouse or cursor request into one software interrupt: the arguments go into a zeroed
 * register block, and the results are read from a second one. Signed arguments pass through word,
 * so the driver receives their bit patterns.
 */
#include "platform/mouse_driver.h"

namespace mousetest {

namespace {

// Keeps the 16 bits unchanged: -1 becomes 0xFFFF.
std::uint16_t word(std::int16_t value) { return static_cast<std::uint16_t>(value); }

// INT 33h with AX = function and, where given, CX and DX.
void mouse_call(std::uint16_t function, std::int16_t cx, std::int16_t dx) {
    REGS in, out;
    in.x.ax = function;
    in.x.cx = word(cx);
    in.x.dx = word(dx);
    int86(0x33, &in, &out);
}

}  // namespace

char Reset() {
    REGS in, out;
    in.x.ax = 0;
    int86(0x33, &in, &out);
    return out.x.ax == 0 ? 0 : 1;
}

// This is function 0 again, so asking for the button count also resets the driver; ask before
// setting ranges or a handler. Any count other than 3 is reported as 2.
char Get_Button_Num() {
    REGS in, out;
    in.x.ax = 0;
    int86(0x33, &in, &out);
    return out.x.bx == 3 ? 3 : 2;
}

void Show_Mouse() {
    REGS in, out;
    in.x.ax = 1;
    int86(0x33, &in, &out);
}

// The driver counts hides, so each one needs its own Show_Mouse before the pointer is visible
// again.
void Hide_Mouse() {
    REGS in, out;
    in.x.ax = 2;
    int86(0x33, &in, &out);
}

void Set_XY(std::int16_t x, std::int16_t y) { mouse_call(4, x, y); }
void Set_X_Range(std::int16_t min, std::int16_t max) { mouse_call(7, min, max); }
void Set_Y_Range(std::int16_t min, std::int16_t max) { mouse_call(8, min, max); }

void Set_Text_Cursor(std::int16_t type, std::int16_t screen_mask, std::int16_t cursor_mask) {
    REGS in, out;
    in.x.ax = 10;
    in.x.bx = word(type);
    in.x.cx = word(screen_mask);
    in.x.dx = word(cursor_mask);
    int86(0x33, &in, &out);
}

// Reading clears the driver's counts, so each movement is reported once; both outputs are written
// even when the result is 0.
int Motion(std::int16_t* x, std::int16_t* y) {
    REGS in, out;
    in.x.ax = 11;
    int86(0x33, &in, &out);
    *x = static_cast<std::int16_t>(out.x.cx);
    *y = static_cast<std::int16_t>(out.x.dx);
    return (*x != 0 || *y != 0) ? 1 : 0;
}

// The handler's address travels in ES:DX, hence int86x with a segment block.
void Event_Set(std::uint16_t event_mask, far_handler handler) {
    REGS in, out;
    SREGS segs;
    in.x.ax = 12;
    in.x.cx = event_mask;
    in.x.dx = FP_OFF(handler);
    segs.es = FP_SEG(handler);
    int86x(0x33, &in, &out, &segs);
}

void Set_Pixel_Ratio(std::int16_t X_Ratio, std::int16_t Y_Ratio) { mouse_call(15, X_Ratio, Y_Ratio); }

void Change_Cursor(char top, char end) {
    REGS in, out;
    in.h.ah = 1;
    in.h.ch = static_cast<std::uint8_t>(top);
    in.h.cl = static_cast<std::uint8_t>(end);
    int86(0x10, &in, &out);
}

void Hide_Cursor() { Change_Cursor(15, 0); }

}  // namespace mousetest
