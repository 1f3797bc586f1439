#include "screen/title.h"

namespace mousetest {

// Not drawn yet: the splash and the main screen come with the screen work.
void SHOWTITAL() {}
void DramTitle() {}
void ShowRectan(signed char, signed char) {}

}  // namespace mousetest
