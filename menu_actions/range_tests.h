// The cursor range tests and their common tail.
#pragma once

#include <cstdint>

namespace mousetest {

void SetXRang();
void SetYRang();
void ShowRange();

}  // namespace mousetest
