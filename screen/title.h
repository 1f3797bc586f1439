// The title splash and the main screen.
#pragma once

namespace mousetest {

void SHOWTITAL();
void DramTitle();
void ShowRectan(signed char x, signed char y);

}  // namespace mousetest
