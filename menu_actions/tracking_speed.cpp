#include "menu_actions/tracking_speed.h"

namespace mousetest {

// Not built yet: a placeholder that returns at once.
void TrkSpeed() {}

}  // namespace mousetest
