// How one PC text cell looks on a terminal: the code page 437 glyph as UTF-8 and the
// attribute byte as an SGR sequence, for the three colour modes a terminal can have.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/terminal/code_page_437.h"

namespace host::terminal {

enum class ColourMode {
    kMonochrome,  // no colours: bold, underline and reverse only
    kSixteen,     // ANSI colours 30-37/90-97 and 40-47
    kTrueColour,  // the exact VGA palette as 24-bit colours
};

// True when the locale's character set (as setlocale(LC_CTYPE, "") made it) is UTF-8: the
// terminal is then written in UTF-8, else in ASCII and its line-drawing set.
bool locale_is_utf8();

// UTF-8 of the glyph of a code page 437 code, appended to out.
void append_glyph(std::string& out, std::uint8_t code);

// The SGR sequence (starting from the default rendition, "ESC [ 0 ; ... m") that sets the
// rendition of a PC attribute byte. The blink bit is ignored: blink is done in software.
std::string sgr_for_attribute(std::uint8_t attribute, ColourMode mode);

// True when the attribute shows no foreground on a monochrome adapter (black on black).
bool mono_invisible(std::uint8_t attribute);

}  // namespace host::terminal
