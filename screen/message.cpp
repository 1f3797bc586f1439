// The message area below the menu, returned to its idle state with the quit hint, and the
// highlight of the chosen menu box, toggled in place in video memory.
#include "screen/message.h"

#include "control/shared_state.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/mouse_driver.h"

namespace mousetest {

void ClrMessage() {
    Hide_Mouse();
    textcolor(15);
    for (int row = 21; row <= 24; ++row) {
        gotoxy(3, row);
        cprintf("%51s", "");
    }
    textcolor(11);
    if (VRAMseg == MonoSeg) textcolor(7);
    gotoxy(3, 24);
    cprintf("Press 'Q' key to QUIT");
    textcolor(7);
    Show_Mouse();
}

// XOR 0x7F inverts foreground and background and keeps the blink bit, so a second call
// undoes the first.
void MaskSelect() {
    Hide_Mouse();
    if (Entry < 6) {
        for (int r = Entry * 3 + 1; r <= Entry * 3 + 3; ++r)
            for (int o = 3; o <= 51; o += 2) {
                const auto at = static_cast<std::uint16_t>(r * 160 + o);
                pokeb(VRAMseg, at, static_cast<std::uint8_t>(peekb(VRAMseg, at) ^ 0x7F));
            }
    } else {
        for (int r = (Entry - 6) * 3 + 1; r <= (Entry - 6) * 3 + 3; ++r)
            for (int o = 55; o <= 103; o += 2) {
                const auto at = static_cast<std::uint16_t>(r * 160 + o);
                pokeb(VRAMseg, at, static_cast<std::uint8_t>(peekb(VRAMseg, at) ^ 0x7F));
            }
    }
    Show_Mouse();
}

}  // namespace mousetest
