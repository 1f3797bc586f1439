#include "menu_actions/read_data.h"

namespace mousetest {

// Not built yet: a placeholder that returns at once.
std::int16_t ReadData(std::int16_t md) { return md; }

}  // namespace mousetest
