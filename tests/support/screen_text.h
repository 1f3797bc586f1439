// Reads a text screen as video memory holds it: 80 x 25 cells of a character byte and an
// attribute byte, addressed by 1-based column and row.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace testing_support {

using VideoBytes = std::span<const std::uint8_t>;

std::uint8_t cell_char(VideoBytes video, int col, int row);
std::uint8_t cell_attr(VideoBytes video, int col, int row);
// The characters of a row from col, count cells long.
std::string row_text(VideoBytes video, int col, int row, int count);
// The whole screen as 25 lines of code-page bytes.
std::string screen_text(VideoBytes video);

}  // namespace testing_support
