// The text console: attributes, positioning, putch with its wrapping, scrolling and control
// codes, cprintf's formats, and the keyboard.
#include "platform/console.h"

#include <climits>

#include "platform_fixture.h"

using namespace mousetest;

using ConsoleTest = PlatformTest;

TEST_F(ConsoleTest, TextcolorKeepsTheBackgroundAndReplacesForegroundAndBlink) {
    // 0x1E is background 1 with foreground 14. textcolor takes the low four bits and the blink bit
    // of 0x8C and leaves the background alone: 0x80 + 0x10 + 0x0C = 0x9C.
    textattr(0x1E);
    textcolor(0x8C);
    EXPECT_EQ(current_attribute(), 0x9C);
    textattr(0xF7);  // blink and background set
    // A colour without the 0x80 bit also switches blinking off, so of 0xF7 only the background
    // 0x70 survives.
    textcolor(3);
    EXPECT_EQ(current_attribute(), 0x73);
}

TEST_F(ConsoleTest, ClrscrFillsWithTheCurrentAttributeAndHomesTheCursor) {
    // Starts away from the corner, so that the homing shows. The last cell stands for the fill
    // reaching the whole screen.
    gotoxy(10, 10);
    textattr(0x17);
    clrscr();
    EXPECT_EQ(ch(80, 25), ' ');
    EXPECT_EQ(attr(80, 25), 0x17);
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 1);
}

TEST_F(ConsoleTest, GotoxyOutsideTheScreenDoesNothing) {
    gotoxy(5, 6);
    // One position just past each of the four edges, then one wrong in both coordinates. The
    // cursor has to stay at (5, 6), not be clamped to the nearest edge.
    for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, 30}}) {
        gotoxy(x, y);
        EXPECT_EQ(wherex(), 5);
        EXPECT_EQ(wherey(), 6);
    }
    gotoxy(80, 25);
    EXPECT_EQ(machine_.cursor_col(), 80);  // the hardware cursor follows
    EXPECT_EQ(machine_.cursor_row(), 25);
}

TEST_F(ConsoleTest, PutchWrapsPastColumn80) {
    textattr(7);
    gotoxy(79, 3);
    putch('a');
    // This fills column 80, so the next character goes to column 1 of row 4 and leaves the cursor
    // in column 2.
    putch('b');
    putch('c');
    EXPECT_EQ(text(79, 3, 2), "ab");
    EXPECT_EQ(ch(1, 4), 'c');
    EXPECT_EQ(wherex(), 2);
    EXPECT_EQ(wherey(), 4);
}

TEST_F(ConsoleTest, WritingTheLastCellScrollsTheScreenUp) {
    textattr(7);
    clrscr();
    gotoxy(1, 1);
    putch('T');
    gotoxy(1, 25);
    putch('B');
    textattr(0x1F);
    gotoxy(80, 25);
    // The scroll comes with this write, not with the next one: the L is already on row 24 when it
    // is looked for, and the cursor waits at the start of the empty row 25.
    putch('L');
    EXPECT_EQ(ch(1, 1), ' ');  // the top row left the screen
    EXPECT_EQ(ch(1, 24), 'B');
    EXPECT_EQ(ch(80, 24), 'L');
    EXPECT_EQ(ch(1, 25), ' ');
    EXPECT_EQ(attr(1, 25), 0x1F);  // the new row in the current attribute
    EXPECT_EQ(wherex(), 1);
    EXPECT_EQ(wherey(), 25);
}

TEST_F(ConsoleTest, ControlCodesAreActedOnNotWritten) {
    textattr(7);
    clrscr();
    gotoxy(5, 5);
    // The X lands on the b at column 6, because backspace only moves the cursor and erases nothing
    // by itself.
    cprintf("ab\bX");  // backspace moves one column left
    EXPECT_EQ(text(5, 5, 3), "aX ");
    putch(13);
    EXPECT_EQ(wherex(), 1);
    putch(8);  // not past column 1
    EXPECT_EQ(wherex(), 1);
    gotoxy(7, 5);
    putch(10);  // next row, same column
    EXPECT_EQ(wherex(), 7);
    EXPECT_EQ(wherey(), 6);
    // The bell code neither moves the cursor nor leaves a character in the cell.
    putch(7);
    EXPECT_EQ(wherex(), 7);
    EXPECT_EQ(ch(7, 6), ' ');
    gotoxy(3, 25);
    putch(10);  // below row 25 scrolls
    EXPECT_EQ(wherey(), 25);
    // The a was written on row 5; finding it on row 4 proves that the line feed scrolled by
    // exactly one row.
    EXPECT_EQ(ch(5, 4), 'a');
}

TEST_F(ConsoleTest, CprintfFormats) {
    struct Case {
        const char* expected;
        std::string (*print)();
    };
    // Each entry is a lambda, so that its arguments reach the variadic call with their own types.
    // The string it returns is empty and ignored; the result is read from the screen. A width is a
    // minimum, so 123 under %2d is not cut, the sign counts towards the five places of -0042, and
    // a negative * width aligns to the left.
    const Case cases[] = {
        {"Exit", [] { cprintf("%s", "Exit"); return std::string(); }},
        {"-56", [] { cprintf("%d", -56); return std::string(); }},
        {" 7", [] { cprintf("%2d", 7); return std::string(); }},
        {"123", [] { cprintf("%2d", 123); return std::string(); }},
        {"  0", [] { cprintf("%3d", 0); return std::string(); }},
        {" 632", [] { cprintf("%4d", 632); return std::string(); }},
        {"  -8", [] { cprintf("%4i", -8); return std::string(); }},
        {"X  320  Y   96", [] { cprintf("X  %3d  Y  %3d", 320, 96); return std::string(); }},
        {"7    |", [] { cprintf("%-5d|", 7); return std::string(); }},
        {"-0042", [] { cprintf("%05d", -42); return std::string(); }},
        {"-2147483648", [] { cprintf("%d", INT_MIN); return std::string(); }},
        {"4294967295", [] { cprintf("%u", 4294967295U); return std::string(); }},
        {"   ab|ab   |", [] { cprintf("%*s|%*s|", 5, "ab", -5, "ab"); return std::string(); }},
        {"x 100%", [] { cprintf("%c %d%%", 'x', 100); return std::string(); }},
        {"ff 3.50 +1", [] { cprintf("%x %.2f %+d", 255, 3.5, 1); return std::string(); }},
        {"12 ff", [] { cprintf("%d %x", 12, 255); return std::string(); }},
    };
    for (const auto& c : cases) {
        textattr(7);
        clrscr();
        c.print();
        EXPECT_EQ(text(1, 1, static_cast<int>(std::string(c.expected).size())), c.expected);
        // The text check reads only as many cells as expected, so the cursor column is what
        // catches surplus output.
        EXPECT_EQ(wherex(), static_cast<int>(std::string(c.expected).size()) + 1);
    }
}

TEST_F(ConsoleTest, CprintfTakesATextLongerThanItsBuffer) {
    textattr(7);
    clrscr();
    // 297 spaces come before the word, so it takes cells 298-300 of the output, which are columns
    // 58-60 of row 4.
    EXPECT_EQ(cprintf("%300s", "end"), 300);  // three full rows and 60 cells of the fourth
    EXPECT_EQ(text(1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(text(58, 4, 3), "end");
    EXPECT_EQ(wherex(), 61);
    EXPECT_EQ(wherey(), 4);
    EXPECT_EQ(machine_.cursor_col(), 61);  // the hardware cursor is where the text ends
    EXPECT_EQ(machine_.cursor_row(), 4);
}

TEST_F(ConsoleTest, PrintfGoesToStandardOutput) {
    mousetest::printf(" Mouse not installed\n");
    EXPECT_EQ(host_.stdout_text(), " Mouse not installed\n");
    // Zero and not a space: nothing has cleared or written the screen in this test.
    EXPECT_EQ(ch(1, 1), 0);
}

TEST_F(ConsoleTest, GetchGivesZeroThenTheScanCodeForKeysWithoutACharacter) {
    // A key word holds the scan code in its high byte and the character in its low byte. F1 has
    // character 0, so it takes two getch calls and the three keys take four.
    host_.key_at(1000, 0x1E61);  // a
    host_.key_at(2000, 0x3B00);  // F1
    host_.key_at(3000, 0x2E03);  // Ctrl+C
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(getch(), 0);
    EXPECT_EQ(getch(), 0x3B);
    EXPECT_EQ(getch(), 3);
}

TEST_F(ConsoleTest, BioskeyPeeksThenTakes) {
    EXPECT_EQ(bioskey(1), 0);
    // The key is due 10 microseconds from now; the delay of one millisecond lets virtual time pass
    // it before the peek.
    host_.key_at(host_.now_us() + 10, 0x1071);
    delay(1);
    EXPECT_EQ(bioskey(1), 0x1071);
    EXPECT_EQ(bioskey(1), 0x1071);  // still waiting
    EXPECT_EQ(bioskey(0), 0x1071);
    EXPECT_EQ(bioskey(1), 0);
}

TEST_F(ConsoleTest, VideoMemoryThroughEitherSegmentIsTheScreen) {
    // Offset 3998 is 24 x 160 + 79 x 2, the character byte of column 80 in row 25, and 3999 is its
    // attribute. Each byte is written through one segment and read back through the other.
    pokeb(0xB800, 3998, 188);
    pokeb(0xB000, 3999, 11);
    EXPECT_EQ(ch(80, 25), 188);
    EXPECT_EQ(peekb(0xB000, 3998), 188);
    EXPECT_EQ(peekb(0xB800, 3999), 11);
    pokeb(0xA000, 0, 1);  // not video memory on this machine
    // The screen takes 80 x 25 x 2 = 4000 bytes, so 3999 is the last valid offset. A write beyond
    // it is dropped and a read there gives 0.
    pokeb(0xB800, 4000, 1);  // past the last cell
    EXPECT_EQ(peekb(0xA000, 0), 0);
    EXPECT_EQ(peekb(0xB800, 4000), 0);
}
