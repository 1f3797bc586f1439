// The Linux console's cells as /dev/vcsa1 gives them: a header of rows, columns and the cursor,
// then a glyph byte (the position in the console font, code page 437 for the VGA font) and
// an attribute byte for each cell.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vm_test {

struct ConsoleScreen {
    std::array<std::uint8_t, 4000> cells{};  // as video memory: glyph, attribute
    int cursor_col = 0, cursor_row = 0;      // 1-based

    // From the hexadecimal dump of /dev/vcsa1 of an 80 x 25 console.
    static std::optional<ConsoleScreen> from_hex(const std::string& hex);

    std::uint8_t glyph(int col, int row) const { return cells[offset(col, row)]; }
    std::uint8_t attr(int col, int row) const { return cells[offset(col, row) + 1]; }
    // The glyph bytes of count cells from (col, row).
    std::string text(int col, int row, int count) const;

private:
    static std::size_t offset(int col, int row) {
        return static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2);
    }
};

}  // namespace vm_test
