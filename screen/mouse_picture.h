// The mouse picture of the main screen and its button areas.
#pragma once

namespace mousetest {

void MouseMode();
void PCmouse();
void Microsoft();
// Fills (t nonzero) or clears (t 0) the area of button k: 1 left, 2 right, 3 middle.
void DispKey(signed char k, signed char t);

}  // namespace mousetest
