#include "menu_actions/driver_tests.h"

namespace mousetest {

// Not built yet: a placeholder that returns at once.
void INITM() {}
void EnCursor() {}
void DiCursor() {}
void SetPos() {}
void ReadPos() {}

}  // namespace mousetest
