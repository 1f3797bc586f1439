// The numeric entry field.
#pragma once

#include <cstdint>

namespace mousetest {

std::int16_t ReadData(std::int16_t md);

// The two fields of row 23 that the position, range and ratio tests read, each started at its
// column: the underline text cursor and the mouse cursor are shown while the user types. The
// caller hides the text cursor again afterwards.
void ReadTwoFields(int first_col, std::int16_t first_default, int second_col,
                   std::int16_t second_default, std::int16_t& first, std::int16_t& second);

}  // namespace mousetest
