/*
 * Both bytes of a cell, character first and attribute after it, are found through one offset
 * calculation that the row and screen readers share.
 */
#include "support/screen_text.h"

#include "machine/host.h"

namespace testing_support {

namespace {

// Column 3 of row 2 gives (1 * 80 + 2) * 2 = 164, with the attribute at 165.
std::size_t offset(int col, int row) {
    return static_cast<std::size_t>((row - 1) * machine::kColumns + (col - 1)) * 2;
}

}  // namespace

std::uint8_t cell_char(VideoBytes video, int col, int row) {
    return video[offset(col, row)];
}

std::uint8_t cell_attr(VideoBytes video, int col, int row) {
    return video[offset(col, row) + 1];
}

std::string row_text(VideoBytes video, int col, int row, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(cell_char(video, col + i, row)));
    return s;
}

std::string screen_text(VideoBytes video) {
    std::string s;
    for (int row = 1; row <= machine::kRows; ++row)
        s += row_text(video, 1, row, machine::kColumns) + "\n";
    return s;
}

}  // namespace testing_support
