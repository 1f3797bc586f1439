// PC attribute renditions as SGR sequences, and the glyph of a cell as UTF-8.
#include "host/terminal/cell_style.h"

#include "host/terminal/code_page_437.h"

#include <langinfo.h>
#include <strings.h>

#include <array>

namespace host::terminal {

namespace {

// The VGA text palette, indexed by PC colour (bits blue, green, red, intensity).
struct Rgb {
    int r, g, b;
};
constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

// PC colour bits are blue, green, red; ANSI's are red, green, blue.
int ansi_index(int pc_colour) { return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2); }

void append_rgb(std::string& out, const char* lead, Rgb c) {
    out += lead;
    out += std::to_string(c.r) + ';' + std::to_string(c.g) + ';' + std::to_string(c.b);
}

}  // namespace

bool locale_is_utf8() {
    const char* set = nl_langinfo(CODESET);
    return set != nullptr && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "UTF8") == 0);
}

void append_glyph(std::string& out, std::uint8_t code) { append_utf8(out, cp437_to_unicode(code)); }

bool mono_invisible(std::uint8_t attribute) { return (attribute & 0x77) == 0; }

std::string sgr_for_attribute(std::uint8_t attribute, ColourMode mode) {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    std::string out = "\033[0";
    switch (mode) {
        case ColourMode::kMonochrome:
            // As a monochrome adapter shows it: intensity bold, a lit background reversed,
            // foreground 1 on black underlined.
            if (fg & 8) out += ";1";
            if (bg != 0) out += ";7";
            else if ((fg & 7) == 1) out += ";4";
            break;
        case ColourMode::kSixteen:
            out += ';' + std::to_string(((fg & 8) ? 90 : 30) + ansi_index(fg & 7));
            out += ';' + std::to_string(40 + ansi_index(bg));
            break;
        case ColourMode::kTrueColour:
            append_rgb(out, ";38;2;", kVgaPalette[static_cast<std::size_t>(fg)]);
            append_rgb(out, ";48;2;", kVgaPalette[static_cast<std::size_t>(bg)]);
            break;
    }
    out += 'm';
    return out;
}

}  // namespace host::terminal
