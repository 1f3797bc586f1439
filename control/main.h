// Start-up, the main loop and menu dispatch: the whole life of the program.
#pragma once

namespace mousetest {

// Runs the program; every way out ends it through exit().
[[noreturn]] void main();
// Sets VRAMseg from the video mode, selects the display page, hides the text cursor.
void VideoType();
// Entry := the menu box under the text cell (CX, CY), or 12 or more for none (12-17 on the
// divider between the two columns of boxes).
void HitTest();
// Leaves as the Q key does: driver reset, screen cleared, underline cursor, status 0.
[[noreturn]] void QuitSequence();

}  // namespace mousetest
