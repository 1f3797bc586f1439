/*
 * Paints the expected splash and main screens from constant tables of rectangles and strings,
 * starting from a blank screen each time. The main screen is built in layers: frames and panels,
 * the twelve menu boxes with their labels, the fixed texts, the mouse picture for the button
 * count, the position and finally the mouse cursor. Later layers overwrite earlier ones, so the
 * order of the loops matters as much as the order within the tables.
 */
#include "golden_screens.h"

#include <cstdio>

namespace screen_tests {
namespace {

// In each pair the first attribute is for colour and the second for monochrome.
constexpr Colour kFrame{11, 7};
constexpr Colour kBoxes{3, 7};
constexpr Colour kPlain{7, 7};
constexpr Colour kBlank{15, 15};
constexpr Colour kHint{11, 7};
constexpr Colour kGreen{10, 7};

// An inclusive rectangle of one character. The codes are those of code page 437: 196 and 179 are
// single lines, 205 and 186 double ones, and the rest corners and junctions.
struct Fill {
    int x1, x2, y1, y2, c;
    Colour colour;
};
struct Text {
    int x, y;
    const char* text;
    Colour colour;
};

// The splash box and its two lines.
const Fill kSplashFills[] = {
    {21, 60, 7, 7, 196, kFrame},  {21, 60, 10, 10, 196, kFrame}, {20, 20, 8, 9, 179, kFrame},
    {61, 61, 8, 9, 179, kFrame},  {20, 20, 7, 7, 218, kFrame},   {61, 61, 7, 7, 191, kFrame},
    {20, 20, 10, 10, 192, kFrame}, {61, 61, 10, 10, 217, kFrame},
};
// The leading spaces are painted too, so these cells carry the green attribute in the comparison.
const Text kSplashTexts[] = {
    {27, 8, "     MOUSE TEST PROGRAM", kGreen},
    {27, 9, "         VER. 6.56", kGreen},
};

// The main screen in painting order: a later entry overwrites an earlier one at junctions.
const Fill kMainFills[] = {
    // outer frame
    {2, 79, 1, 1, 205, kFrame}, {2, 79, 25, 25, 205, kFrame}, {1, 1, 2, 24, 186, kFrame},
    {80, 80, 2, 24, 186, kFrame}, {1, 1, 1, 1, 201, kFrame}, {80, 80, 1, 1, 187, kFrame},
    {1, 1, 25, 25, 200, kFrame}, {80, 80, 25, 25, 188, kFrame},
    // divider
    {54, 54, 2, 24, 179, kFrame}, {54, 54, 1, 1, 209, kFrame}, {54, 54, 25, 25, 207, kFrame},
    // left separator
    {2, 53, 20, 20, 196, kFrame}, {1, 1, 20, 20, 199, kFrame}, {54, 54, 20, 20, 180, kFrame},
    // range panel box, columns 57-77, rows 6-10
    {58, 76, 6, 6, 196, kFrame}, {58, 76, 10, 10, 196, kFrame}, {57, 57, 7, 9, 179, kFrame},
    {77, 77, 7, 9, 179, kFrame}, {57, 57, 6, 6, 218, kFrame}, {77, 77, 6, 6, 191, kFrame},
    {57, 57, 10, 10, 192, kFrame}, {77, 77, 10, 10, 217, kFrame},
    // position panel box, columns 57-77, rows 11-14
    {58, 76, 11, 11, 196, kFrame}, {58, 76, 14, 14, 196, kFrame}, {57, 57, 12, 13, 179, kFrame},
    {77, 77, 12, 13, 179, kFrame}, {57, 57, 11, 11, 218, kFrame}, {77, 77, 11, 11, 191, kFrame},
    {57, 57, 14, 14, 192, kFrame}, {77, 77, 14, 14, 217, kFrame},
    // message area
    {3, 53, 21, 24, ' ', kBlank},
};
// Painted after the frames, because " Message " replaces part of the separator on row 20 and the
// hint lies in the blanked message area.
const Text kMainTexts[] = {
    {23, 20, " Message ", kPlain},
    {3, 24, "Press 'Q' key to QUIT", kHint},
    {65, 3, "Mouse", kGreen},
    {62, 4, "Test Program", kGreen},
    {62, 5, " Ver. 6.56", kGreen},
    {60, 7, "**** Range ****", kPlain},
    {60, 12, "*** Position ***", kPlain},
    // the live range once start-up has set it; the position panel is added with the pointer
    {60, 8, "X    0  TO  632", kPlain},
    {60, 9, "Y    0  TO  192", kPlain},
};

struct MenuLabel {
    const char* label;
    int x, y;
};
// The index is the menu entry: 0 to 5 in the left column, 6 to 11 in the right. Each label starts
// five columns right of its box corner and one row below it, so a moved box needs its label moved
// as well.
const MenuLabel kMenuLabels[12] = {
    {"Reset", 7, 3},          {"Enable Cursor", 7, 6},     {"Disable Cursor", 7, 9},
    {"Set Cursor Pos.", 7, 12}, {"Set X Range", 7, 15},     {"Set Y Range", 7, 18},
    {"Text Cursor", 33, 3},   {"Read Btn. & Pos.", 33, 6}, {"Movement/Pixel", 33, 9},
    {"Report Rate", 33, 12},  {"Tracking Speed", 33, 15},  {"Exit", 33, 18},
};

// The mouse picture: its frame, and the dividers and label of each button mode.
const Fill kPictureFrame[] = {
    {59, 75, 15, 15, 196, {}}, {59, 75, 20, 20, 196, {}}, {59, 75, 24, 24, 196, {}},
    {58, 58, 16, 23, 179, {}}, {76, 76, 16, 23, 179, {}}, {58, 58, 15, 15, 218, {}},
    {76, 76, 15, 15, 191, {}}, {58, 58, 24, 24, 192, {}}, {76, 76, 24, 24, 217, {}},
    {58, 58, 20, 20, 195, {}}, {76, 76, 20, 20, 180, {}},
};
// The colours stay empty here because they depend on the button mode and are set just before
// painting. Dividers at columns 64 and 70 leave three areas of five columns: 59-63, 65-69 and
// 71-75.
const Fill kThreeButtonDividers[] = {
    {64, 64, 16, 19, 179, {}}, {70, 70, 16, 19, 179, {}}, {64, 64, 15, 15, 194, {}},
    {70, 70, 15, 15, 194, {}}, {64, 64, 20, 20, 193, {}}, {70, 70, 20, 20, 193, {}},
};
// One divider at column 67 leaves two areas of eight columns, 59-66 and 68-75.
const Fill kTwoButtonDividers[] = {
    {67, 67, 16, 19, 179, {}}, {67, 67, 15, 15, 194, {}}, {67, 67, 20, 20, 193, {}},
};

void Paint(ExpectedScreen& s, const Fill& f) { s.fill(f.x1, f.x2, f.y1, f.y2, f.c, f.colour); }
void Paint(ExpectedScreen& s, const Text& t) { s.text(t.x, t.y, t.text, t.colour); }

}  // namespace

ExpectedScreen ExpectedSplash(bool mono) {
    ExpectedScreen s(mono);
    for (const auto& f : kSplashFills) Paint(s, f);
    for (const auto& t : kSplashTexts) Paint(s, t);
    return s;
}

// Any button count other than 3 gives the two-button picture.
ExpectedScreen ExpectedMainScreenAt(bool mono, int buttons, int pixel_x, int pixel_y) {
    ExpectedScreen s(mono);
    for (const auto& f : kMainFills) Paint(s, f);
    for (int e = 0; e < 12; ++e) {
        // Entry 9 gives x = 28 and y = 2 + 3 * 3 = 11, so its box covers columns 28-52 of rows
        // 11-13.
        const int x = e < 6 ? 2 : 28, y = 2 + 3 * (e % 6);
        s.put(x, y, 218, kBoxes);
        s.fill(x + 1, x + 23, y, y, 196, kBoxes);
        s.put(x + 24, y, 191, kBoxes);
        s.put(x, y + 1, 179, kBoxes);
        s.put(x + 24, y + 1, 179, kBoxes);
        s.put(x, y + 2, 192, kBoxes);
        s.fill(x + 1, x + 23, y + 2, y + 2, 196, kBoxes);
        s.put(x + 24, y + 2, 217, kBoxes);
        s.text(kMenuLabels[e].x, kMenuLabels[e].y, kMenuLabels[e].label, kPlain);
    }
    for (const auto& t : kMainTexts) Paint(s, t);
    const Colour picture = buttons == 3 ? Colour{10, 7} : Colour{14, 7};
    // Each entry is taken by value, so that its colour can be set without touching the constant
    // table.
    for (auto f : kPictureFrame) {
        f.colour = picture;
        Paint(s, f);
    }
    s.text(66, 23, "Mode", picture);
    if (buttons == 3) {
        for (auto f : kThreeButtonDividers) {
            f.colour = picture;
            Paint(s, f);
        }
        s.text(62, 22, "Mouse System", picture);
    } else {
        for (auto f : kTwoButtonDividers) {
            f.colour = picture;
            Paint(s, f);
        }
        // Padded to the twelve characters of "Mouse System"; the spaces count, since their
        // attribute is the picture's and not the blank screen's.
        s.text(62, 22, " Microsoft  ", picture);
    }
    char position[16];
    // With numbers of up to three characters the text is 14 long and fits the buffer with its
    // terminator; (320, 96) gives "X  320  Y   96".
    std::snprintf(position, sizeof position, "X  %3d  Y  %3d", pixel_x, pixel_y);
    s.text(61, 13, position, kPlain);
    // Comes last, since painting the cell again would wipe out the inversion. Cells are 8 pixels
    // each way, so (632, 192) is column 80, row 25.
    s.mouse_cursor(pixel_x / 8 + 1, pixel_y / 8 + 1);
    return s;
}

// A reset driver reports (320, 96): the mouse cursor stands on column 41, row 13.
ExpectedScreen ExpectedMainScreen(bool mono, int buttons) {
    return ExpectedMainScreenAt(mono, buttons, 320, 96);
}

}  // namespace screen_tests
