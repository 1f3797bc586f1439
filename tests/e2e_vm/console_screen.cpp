/*
 * Decodes a hexadecimal dump of an 80 x 25 console into cells and a 1-based cursor, and reads runs
 * of glyphs back; a dump of another size or with a stray character gives no screen.
 */
#include "console_screen.h"

#include <cctype>
#include <vector>

namespace vm_test {

namespace {

// Lowercase digits only: an 'A' gives -1, and from_hex then rejects the whole dump.
int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<ConsoleScreen> ConsoleScreen::from_hex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (const char c : hex) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int n = nibble(c);
        if (n < 0) return std::nullopt;
        if (high < 0) {
            high = n;
            continue;
        }
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + n));
        high = -1;
    }
    if (bytes.size() != 4 + 4000 || bytes[0] != 25 || bytes[1] != 80) return std::nullopt;
    ConsoleScreen s;
    s.cursor_col = bytes[2] + 1;
    s.cursor_row = bytes[3] + 1;
    std::copy(bytes.begin() + 4, bytes.end(), s.cells.begin());
    return s;
}

// A run stops at column 80 and does not wrap: text(78, 1, 5) gives three bytes.
std::string ConsoleScreen::text(int col, int row, int count) const {
    std::string out;
    for (int i = 0; i < count && col + i <= 80; ++i) out += static_cast<char>(glyph(col + i, row));
    return out;
}

}  // namespace vm_test
