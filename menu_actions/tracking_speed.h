// The tracking speed test.
#pragma once

#include <cstdint>

namespace mousetest {

void TrkSpeed();

}  // namespace mousetest
