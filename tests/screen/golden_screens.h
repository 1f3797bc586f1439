// The splash and the main screen as the program draws them after start-up, painted from the
// layout tables of the screens independently of the drawing code: for the headless tests and
// for the console of the virtual-machine tests.
#pragma once

#include "expected_screen.h"

namespace screen_tests {

ExpectedScreen ExpectedSplash(bool mono);
// The main screen once start-up has set the range and polled a reset driver: the pointer at
// (320, 96), buttons 2 or 3 for the mouse picture's mode.
ExpectedScreen ExpectedMainScreen(bool mono, int buttons);
// The same with the pointer at virtual pixel (x, y): its position in the panel and the mouse
// cursor on its cell.
ExpectedScreen ExpectedMainScreenAt(bool mono, int buttons, int pixel_x, int pixel_y);

}  // namespace screen_tests
