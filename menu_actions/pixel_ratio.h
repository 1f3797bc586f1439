// The mickey-to-pixel ratio test.
#pragma once

#include <cstdint>

namespace mousetest {

void MovPixel();

}  // namespace mousetest
