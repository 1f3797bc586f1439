#include "menu_actions/range_tests.h"

namespace mousetest {

// Not built yet: a placeholder that returns at once.
void SetXRang() {}
void SetYRang() {}
void ShowRange() {}

}  // namespace mousetest
