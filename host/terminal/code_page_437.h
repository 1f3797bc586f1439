// Code page 437, the PC's character set: its codes as Unicode for display, typed Unicode
// characters back to codes, and the UTF-8 the terminal is written in.
#pragma once

#include <cstdint>
#include <string>

namespace host::terminal {

// The Unicode character shown for a code page 437 code: the display glyphs for 1-31 and
// 127, a space for 0 and 255 (never a control character).
char32_t cp437_to_unicode(std::uint8_t code);

// The code (128-255) of a typed Unicode character, or -1 when the code page has none.
int cp437_from_unicode(std::uint32_t code_point);

// For a terminal that is not UTF-8: the nearest ASCII character (32-126) of a code.
char cp437_to_ascii(std::uint8_t code);

// For a terminal that is not UTF-8: the line-drawing character of a box or block code, as
// terminfo's acsc names them (q horizontal, x vertical, l k m j corners, w v t u tees, n
// cross, h a shades, 0 block; double lines as single ones), or 0 for any other code.
char cp437_line_drawing(std::uint8_t code);

// UTF-8 of a Unicode character, appended to out.
void append_utf8(std::string& out, char32_t c);

}  // namespace host::terminal
