// Polling the mouse and keeping the live panels current: the position panel, the button
// areas of the mouse picture, the click latch and the range panel.
#pragma once

namespace mousetest {

void RDMouse();
void Get_Mouse();
void ShowKEY();
void SetXY();
void Init();

}  // namespace mousetest
