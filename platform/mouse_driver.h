// The program's wrappers around the mouse driver (INT 33h) and the BIOS text-cursor shape
// (INT 10h function 01h). Each loads exactly the registers of its call and keeps no state.
#pragma once

#include <cstdint>

#include "platform/dos.h"

namespace mousetest {

char Reset();
char Get_Button_Num();
void Show_Mouse();
void Hide_Mouse();
void Set_XY(std::int16_t x, std::int16_t y);
void Set_X_Range(std::int16_t min, std::int16_t max);
void Set_Y_Range(std::int16_t min, std::int16_t max);
void Set_Text_Cursor(std::int16_t type, std::int16_t screen_mask, std::int16_t cursor_mask);
int Motion(std::int16_t* x, std::int16_t* y);
void Event_Set(std::uint16_t event_mask, far_handler handler);
void Set_Pixel_Ratio(std::int16_t X_Ratio, std::int16_t Y_Ratio);
void Change_Cursor(char top, char end);
void Hide_Cursor();

}  // namespace mousetest
