/*
 * Paints a text screen in memory, two bytes a cell with the character first, and lists where two
 * such screens differ. Text and single cells go through fill, so the choice between colour and
 * monochrome attribute is made there alone. The mouse cursor has to be applied after the painting,
 * because it transforms the attribute already in its cell. Coordinates are not clipped and must
 * stay on the screen.
 */
#include "expected_screen.h"

#include <cstdio>

namespace screen_tests {

ExpectedScreen::ExpectedScreen(bool mono) : mono_(mono) {
    for (std::size_t i = 0; i < bytes_.size(); i += 2) {
        bytes_[i] = ' ';
        bytes_[i + 1] = 7;
    }
}

void ExpectedScreen::fill(int x1, int x2, int y1, int y2, int c, Colour colour) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            // The character sits one byte before the attribute: cell (1,1) uses bytes 0 and 1.
            const auto at = static_cast<std::size_t>(AttrOffset(x, y));
            bytes_[at - 1] = static_cast<std::uint8_t>(c);
            bytes_[at] = mono_ ? colour.mono : colour.colour;
        }
}

void ExpectedScreen::text(int x, int y, std::string_view s, Colour colour) {
    for (const char c : s) put(x++, y, static_cast<unsigned char>(c), colour);
}

void ExpectedScreen::mouse_cursor(int x, int y) {
    // (cell AND 0x77FF) XOR 0x7700: the character stays, the attribute is inverted.
    auto& a = bytes_[static_cast<std::size_t>(AttrOffset(x, y))];
    // Attribute 15 becomes 0x70: 0x0F AND 0x77 is 7, and 7 XOR 0x77 is 0x70.
    a = static_cast<std::uint8_t>((a & 0x77) ^ 0x77);
}

std::string DiffCells(const Bytes& expected, const Bytes& actual) {
    std::string out;
    int shown = 0, differing = 0;
    for (int cell = 0; cell < 2000; ++cell) {
        const auto c = static_cast<std::size_t>(cell * 2);
        if (expected[c] == actual[c] && expected[c + 1] == actual[c + 1]) continue;
        ++differing;
        // Cells past the twelfth are still counted for the closing total.
        if (shown++ >= 12) continue;
        char line[96];
        std::snprintf(line, sizeof line, "(%d,%d) want %d/%d got %d/%d\n", cell % 80 + 1,
                      cell / 80 + 1, expected[c], expected[c + 1], actual[c], actual[c + 1]);
        out += line;
    }
    if (differing > 12) out += std::to_string(differing) + " cells differ\n";
    return out;
}

}  // namespace screen_tests
