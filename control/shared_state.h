// The program's shared state: globals that live for the whole run and are 0 at start.
// int is 16-bit signed here, as the program was written for.
#pragma once

#include <cstdint>

namespace mousetest {

// Cursor range in pixels, minimum and maximum per axis.
extern std::int16_t RX1, RX2, RY1, RY2;
// Cursor position from the latest poll, and the text cell under it (X / 8 + 1, Y / 8 + 1).
extern std::int16_t X, Y, CX, CY;
// Position last compared by the position panel.
extern std::int16_t OX, OY;
// Current and previous button mask: bit 0 left, bit 1 right, bit 2 middle.
extern std::int16_t MKEY, OKEY;
// Click latch, 0 or 1.
extern std::int16_t Count;
// Number of buttons, 2 or 3.
extern std::uint8_t Mode;
// Menu entry 0-11, or 12-17 for none.
extern std::uint8_t Entry;
// Range mode: 0 off, else the entry (4 or 5) that may be chosen next.
extern std::uint8_t CHKEntry;
// Text video segment: ColourSeg, MonoSeg, or 0 for none.
extern std::uint16_t VRAMseg;
// The two text segments. MonoSeg also marks a monochrome display: every colour but 7 and 15
// falls back to 7 there (135 for the blinking 140).
inline constexpr std::uint16_t ColourSeg = 0xB800;
inline constexpr std::uint16_t MonoSeg = 0xB000;

// Every global back to 0, as when the program starts.
void ClearSharedState();

}  // namespace mousetest
