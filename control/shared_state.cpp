/*
 * Defines the globals that polling and the menu share, and zeroes them in memory alone, without a
 * call to the driver or the screen.
 */
#include "control/shared_state.h"

namespace mousetest {

std::int16_t RX1, RX2, RY1, RY2;
std::int16_t X, Y, CX, CY;
std::int16_t OX, OY;
std::int16_t MKEY, OKEY;
std::int16_t Count;
std::uint8_t Mode;
std::uint8_t Entry;
std::uint8_t CHKEntry;
std::uint16_t VRAMseg;

void ClearSharedState() {
    RX1 = RX2 = RY1 = RY2 = 0;
    X = Y = CX = CY = 0;
    OX = OY = 0;
    MKEY = OKEY = 0;
    Count = 0;
    Mode = Entry = CHKEntry = 0;
    VRAMseg = 0;
}

}  // namespace mousetest
