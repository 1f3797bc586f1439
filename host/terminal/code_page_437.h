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

// UTF-8 of a Unicode character, appended to out.
void append_utf8(std::string& out, char32_t c);

}  // namespace host::terminal
