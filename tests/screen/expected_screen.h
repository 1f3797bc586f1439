// An expected 80 x 25 screen painted by the tests from the layout tables of the screens,
// independently of the drawing code, and a readable list of the cells where two screens differ.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace screen_tests {

using Bytes = std::array<std::uint8_t, 4000>;

// A colour on a colour adapter and on a monochrome one.
struct Colour {
    std::uint8_t colour, mono;
};

class ExpectedScreen {
public:
    // Every cell a space in attribute 7, as after clrscr.
    explicit ExpectedScreen(bool mono);

    // Columns x1-x2 of rows y1-y2 set to character c.
    void fill(int x1, int x2, int y1, int y2, int c, Colour colour);
    void put(int x, int y, int c, Colour colour) { fill(x, x, y, y, c, colour); }
    void text(int x, int y, std::string_view s, Colour colour);
    // The mouse cursor drawn into a cell with the driver's default masks.
    void mouse_cursor(int x, int y);

    const Bytes& bytes() const { return bytes_; }
    Bytes& bytes() { return bytes_; }

private:
    bool mono_;
    Bytes bytes_{};
};

// "" when equal, else the first differing cells as "(col,row) want ch/attr got ch/attr".
std::string DiffCells(const Bytes& expected, const Bytes& actual);

// Offset of the attribute byte of a 1-based cell.
constexpr int AttrOffset(int col, int row) { return (row - 1) * 160 + (col - 1) * 2 + 1; }

}  // namespace screen_tests
