// The tracking speed test. Speeds and maxima are 32-bit: the fastest count, 32767 mickeys in
// an interval, gives 285072, which needs six columns. Up to 9999 the line keeps its four-column
// fields; above that it is rewritten as "X = nnnnnn Y = nnnnnn in Dots/Sec." (X in columns 16-21,
// Y in 27-32) until the next reset, so the labels stay readable.
#include "menu_actions/tracking_speed.h"

#include "control/polling.h"
#include "control/shared_state.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"
#include "platform/timer.h"
#include "screen/mouse_picture.h"

namespace mousetest {

namespace {

constexpr char kZeroLine[] = "X =    0 Y =    0 in Dots/Sec.";
constexpr std::int32_t kNarrowMax = 9999;  // the most a four-column field shows

// The maxima recorded since the last reset, and whether the line has the six-column fields.
std::int32_t ox, oy;
bool wide;

void ShowWideLine() {
    gotoxy(12, 22);
    Hide_Mouse();
    cprintf("X = %6d Y = %6d in Dots/Sec.", ox, oy);
    Show_Mouse();
}

// Records a speed above an axis's maximum: in its field (four columns from narrow_col, six
// from wide_col), or the whole line rewritten wide when the maximum first needs six.
void NewMax(std::int32_t speed, std::int32_t& max, int narrow_col, int wide_col) {
    if (speed <= max) return;
    max = speed;
    if (!wide && max > kNarrowMax) {
        wide = true;
        ShowWideLine();
        return;
    }
    gotoxy(wide ? wide_col : narrow_col, 22);
    Hide_Mouse();
    cprintf(wide ? "%6d" : "%4d", max);
    Show_Mouse();
}

}  // namespace

std::int32_t Speed(std::int16_t count) {
    // (|c| x 87 - 1) / 10 truncates exactly like c times the double nearest 8.7.
    if (count == 0) return 0;
    const std::int32_t magnitude = count < 0 ? -std::int32_t{count} : std::int32_t{count};
    const std::int32_t speed = (magnitude * 87 - 1) / 10;
    return count < 0 ? -speed : speed;
}

void TrkSpeed() {
    DispKey(1, 0);
    textcolor(15);
    gotoxy(12, 21);
    cprintf(" Max Tracking Speed Recorded");
    gotoxy(12, 22);
    cprintf("%s", kZeroLine);
    textcolor(12);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(12, 23);
    cprintf("   Press LEFT Key To Reset");
    textcolor(14);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(12, 24);
    cprintf("Press RIGHT Key to Quit The Test");
    Show_Mouse();
    ox = 0;
    oy = 0;
    wide = false;
    while ((MKEY & 2) == 0) {
        Get_Mouse();
        ShowKEY();
        textcolor(15);
        if (MKEY & 1) {
            gotoxy(12, 22);
            Hide_Mouse();
            cprintf("%s", kZeroLine);
            if (wide) cprintf("    ");  // the tail of the wide line
            Show_Mouse();
            ox = 0;
            oy = 0;
            wide = false;
        }
        std::int16_t mx, my;  // mickeys counted by the driver
        Motion(&mx, &my);
        const std::uint16_t start = TickLow();
        while (static_cast<std::uint16_t>(TickLow() - start) < 2) {
        }
        Motion(&mx, &my);
        NewMax(Speed(mx), ox, 16, 16);
        NewMax(Speed(my), oy, 25, 27);
    }
}

}  // namespace mousetest
