// Driver reset, cursor show and hide, set position, read buttons and position.
#pragma once

#include <cstdint>

namespace mousetest {

void INITM();
void EnCursor();
void DiCursor();
void SetPos();
void ReadPos();

}  // namespace mousetest
