// The glyph table and the attribute-to-rendition mapping.
#include <gtest/gtest.h>

#include "host/terminal/cell_style.h"

using host::terminal::append_glyph;
using host::terminal::ColourMode;
using host::terminal::cp437_to_unicode;
using host::terminal::sgr_for_attribute;

// The table pins chosen codes to their glyphs, and the loop after it sweeps the whole byte range
// for anything a terminal would act on instead of drawing.
TEST(Glyphs, ControlCodesShowAsDisplayGlyphsNeverAsControls) {
    const struct {
        std::uint8_t code;
        char32_t shown;
    } table[] = {
        {0, U' '},         {1, U'\u263A'},    {7, U'\u2022'},   {10, U'\u25D9'},
        {13, U'\u266A'},   {27, U'\u2190'},   {31, U'\u25BC'},  {32, U' '},
        {65, U'A'},        {126, U'~'},       {127, U'\u2302'}, {128, U'\u00C7'},
        {176, U'\u2591'},  {179, U'\u2502'},  {186, U'\u2551'}, {196, U'\u2500'},
        {201, U'\u2554'},  {205, U'\u2550'},  {219, U'\u2588'}, {224, U'\u03B1'},
        {254, U'\u25A0'},  {255, U' '},
    };
    // The code is cast to int so that a failure prints a number rather than a raw character.
    for (const auto& row : table) EXPECT_EQ(cp437_to_unicode(row.code), row.shown) << int(row.code);
    for (int code = 0; code < 256; ++code) {
        const char32_t c = cp437_to_unicode(static_cast<std::uint8_t>(code));
        // These ranges are the C0 controls, DEL and the C1 controls. Code 10, for instance, has to
        // come out as U+25D9, since a real line feed would move the cursor and break the layout of
        // the screen.
        EXPECT_FALSE(c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) << code;
    }
}

// Without UTF-8: lines, corners, tees and blocks from the line-drawing set (double lines as
// single ones), everything else as the nearest ASCII, never a control or a byte above 126.
TEST(Glyphs, WithoutUtf8LineDrawingOrTheNearestAscii) {
    const struct {
        std::uint8_t code;
        // The letter that draws the shape while the DEC special graphics set is selected: q is a
        // horizontal line and x a vertical one. Single 196 and double 205 therefore both expect q,
        // while their ASCII fallbacks differ, - and =.
        char line_drawing;  // 0: none
        char ascii;
    } table[] = {
        {0, 0, ' '},     {1, 0, 'o'},     {16, 0, '>'},    {24, 0, '^'},    {65, 0, 'A'},
        {126, 0, '~'},   {127, 0, '^'},   {130, 0, 'e'},   {156, 0, 'L'},   {175, 0, '>'},
        {176, 'h', ':'}, {177, 'a', ':'}, {178, 'a', '#'}, {179, 'x', '|'}, {180, 'u', '+'},
        {186, 'x', '|'}, {187, 'k', '+'}, {188, 'j', '+'}, {191, 'k', '+'}, {192, 'm', '+'},
        {193, 'v', '+'}, {194, 'w', '+'}, {195, 't', '+'}, {196, 'q', '-'}, {197, 'n', '+'},
        {199, 't', '+'}, {200, 'm', '+'}, {201, 'l', '+'}, {205, 'q', '='}, {206, 'n', '+'},
        {207, 'v', '+'}, {209, 'w', '+'}, {217, 'j', '+'}, {218, 'l', '+'}, {219, '0', '#'},
        {220, 0, '#'},   {223, 0, '#'},   {224, 0, 'a'},   {241, 0, '+'},   {248, 0, 'o'},
        {254, 0, '#'},   {255, 0, ' '},
    };
    for (const auto& row : table) {
        EXPECT_EQ(host::terminal::cp437_line_drawing(row.code), row.line_drawing) << int(row.code);
        EXPECT_EQ(host::terminal::cp437_to_ascii(row.code), row.ascii) << int(row.code);
    }
    for (int code = 0; code < 256; ++code) {
        const char c = host::terminal::cp437_to_ascii(static_cast<std::uint8_t>(code));
        // A byte above 127 fails this whether char is signed or not: it is either negative, so
        // below 32, or greater than 126.
        EXPECT_TRUE(c >= 32 && c <= 126) << code;
        // Each box and block code is drawn from the set; nothing else is.
        const bool box = (code >= 176 && code <= 219);
        // The range ends at the full block, 219. The half blocks 220 and 223 lie outside it, so
        // they have no line-drawing letter and rely on their ASCII #.
        EXPECT_EQ(host::terminal::cp437_line_drawing(static_cast<std::uint8_t>(code)) != 0, box) << code;
    }
}

// The three calls add to the same string, so the one comparison checks the encoding at each length
// and also that earlier glyphs are kept.
TEST(Glyphs, Utf8Encoding) {
    std::string out;
    append_glyph(out, 'A');
    append_glyph(out, 128);  // U+00C7, two bytes
    append_glyph(out, 219);  // U+2588, three bytes
    EXPECT_EQ(out, "A\xC3\x87\xE2\x96\x88");
}

// The low four bits of an attribute are the foreground, the next three the background and the top
// bit blink. 0x1E is foreground 14, bright yellow, hence 93, on background 1, blue, hence 44. In
// true colour 0x4B is foreground 11, 85;255;255, on background 4, 170;0;0. Each expected sequence
// begins with 0, a reset, so a cell's look never depends on what was drawn before it.
TEST(Colours, AttributesMapToTerminalRenditions) {
    const struct {
        std::uint8_t attr;
        ColourMode mode;
        const char* sgr;
    } table[] = {
        // PC blue (1) is ANSI 4, PC red (4) ANSI 1, brown (6) ANSI yellow (3).
        {0x07, ColourMode::kSixteen, "\033[0;37;40m"},
        {0x01, ColourMode::kSixteen, "\033[0;34;40m"},
        {0x04, ColourMode::kSixteen, "\033[0;31;40m"},
        {0x06, ColourMode::kSixteen, "\033[0;33;40m"},
        {0x03, ColourMode::kSixteen, "\033[0;36;40m"},
        {0x0C, ColourMode::kSixteen, "\033[0;91;40m"},
        {0x0E, ColourMode::kSixteen, "\033[0;93;40m"},
        {0x0F, ColourMode::kSixteen, "\033[0;97;40m"},
        {0x8C, ColourMode::kSixteen, "\033[0;91;40m"},  // blink is done in software
        {0x70, ColourMode::kSixteen, "\033[0;30;47m"},
        {0x1E, ColourMode::kSixteen, "\033[0;93;44m"},
        {0x07, ColourMode::kTrueColour, "\033[0;38;2;170;170;170;48;2;0;0;0m"},
        {0x06, ColourMode::kTrueColour, "\033[0;38;2;170;85;0;48;2;0;0;0m"},
        {0x4B, ColourMode::kTrueColour, "\033[0;38;2;85;255;255;48;2;170;0;0m"},
        // Monochrome: intensity bold, a lit background reversed, colour 1 underlined.
        {0x07, ColourMode::kMonochrome, "\033[0m"},
        {0x0F, ColourMode::kMonochrome, "\033[0;1m"},
        {0x70, ColourMode::kMonochrome, "\033[0;7m"},
        {0x78, ColourMode::kMonochrome, "\033[0;1;7m"},
        {0x01, ColourMode::kMonochrome, "\033[0;4m"},
        {0x87, ColourMode::kMonochrome, "\033[0m"},
    };
    // Attribute and mode are both printed, since the same attribute, such as 0x07, appears under
    // more than one mode.
    for (const auto& row : table)
        EXPECT_EQ(sgr_for_attribute(row.attr, row.mode), row.sgr) << int(row.attr) << " mode " << int(row.mode);
}
