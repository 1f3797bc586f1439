/*
 * Reads the tick count through the attached machine's INT 1Ah.
 */
#include "platform/timer.h"

#include "platform/dos.h"

namespace mousetest {

std::uint16_t TickLow() {
    REGS in, out;
    in.x.ax = 0;
    int86(0x1A, &in, &out);
    return out.x.dx;
}

}  // namespace mousetest
