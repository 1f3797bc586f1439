// The numeric entry field.
#pragma once

#include <cstdint>

namespace mousetest {

std::int16_t ReadData(std::int16_t md);

}  // namespace mousetest
