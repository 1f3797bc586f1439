#include "screen/mouse_picture.h"

namespace mousetest {

// Not drawn yet: the mouse picture comes with the screen work.
void MouseMode() {}
void PCmouse() {}
void Microsoft() {}
void DispKey(signed char, signed char) {}

}  // namespace mousetest
