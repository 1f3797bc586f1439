// The text console: positioned, coloured output on the 80 x 25 screen, the keyboard, a
// millisecond delay and standard output.
#pragma once

#include <cstdint>

namespace mousetest {

void textattr(int attribute);
// Keeps the background, replaces the foreground and the blink bit.
void textcolor(int colour);
void clrscr();
// Does nothing when x is outside 1-80 or y outside 1-25.
void gotoxy(int x, int y);
// Writes at the cursor and moves on, wrapping and scrolling; 7, 8, 10 and 13 are acted on.
void putch(int c);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard output, used before the main screen exists.
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Waits for a key; a key without a character gives 0, then its scan code.
int getch();
// 1: the waiting keystroke (scan x 256 + character) or 0; 0: waits for one and removes it.
int bioskey(int command);
void delay(unsigned milliseconds);

// Console state, for the entry point and for tests.
int wherex();
int wherey();
int current_attribute();

}  // namespace mousetest
