#include "menu_actions/pixel_ratio.h"

namespace mousetest {

// Not built yet: a placeholder that returns at once.
void MovPixel() {}

}  // namespace mousetest
