/*
 * Draws text by writing character and attribute bytes into the machine's video memory, while the
 * current attribute and a 1-based cursor live in one shared state. putch and cprintf pass their
 * bytes through put_char, which updates that state, and then hand the final position to the
 * machine's cursor. getch and bioskey both take keys from the machine, and getch may hold back
 * half of one. Drawing and reading keys need an attached machine, since current_machine throws
 * without one.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "platform/dos.h"

namespace mousetest {

namespace {

// Console state shared by every routine: the current attribute and the cursor.
struct ConsoleState {
    int attribute = 7;
    int x = 1, y = 1;
    std::optional<int> pending_scan;  // the scan code getch owes after a 0
    unsigned generation = 0;
};

ConsoleState& state() {
    static ConsoleState s;
    // A new machine starts a new console.
    if (s.generation != attach_generation()) s = ConsoleState{7, 1, 1, std::nullopt, attach_generation()};
    return s;
}

void set_cell(int x, int y, int ch, int attribute) {
    auto& video = current_machine().video();
    // Two bytes a cell, 160 a row: (1, 1) is offset 0 and (80, 25) is 24 * 160 + 79 * 2 = 3998.
    const int offset = (y - 1) * 160 + (x - 1) * 2;
    video.write(offset, static_cast<std::uint8_t>(ch));
    video.write(offset + 1, static_cast<std::uint8_t>(attribute));
}

void move_cursor(ConsoleState& s) { current_machine().set_cursor_position(s.x, s.y); }

void scroll_up(int attribute) {
    auto& video = current_machine().video();
    // Ascending order matters: each byte comes from 160 further on, so a row is read before it is
    // overwritten.
    for (int offset = 0; offset < machine::kVideoBytes - 160; ++offset)
        video.write(offset, video.read(offset + 160));
    for (int x = 1; x <= 80; ++x) set_cell(x, 25, ' ', attribute);
}

void next_row(ConsoleState& s) {
    if (++s.y > 25) {
        scroll_up(s.attribute);
        s.y = 25;
    }
}

// One character at the console's cursor, which moves on; the machine's cursor follows once
// the caller is done.
void put_char(ConsoleState& s, int c) {
    switch (c & 0xFF) {
        case 7:  // bell: nothing to write
            break;
        case 8:
            if (s.x > 1) --s.x;
            break;
        case 10:
            next_row(s);
            break;
        case 13:
            s.x = 1;
            break;
        default:
            set_cell(s.x, s.y, c & 0xFF, s.attribute);
            // The wrap comes right after column 80 is filled, so a character written at (80, 25)
            // scrolls the screen at once.
            if (++s.x > 80) {
                s.x = 1;
                next_row(s);
            }
            break;
    }
}

// Formats into a buffer on the stack; only a longer text is formatted again into its own.
std::string format(const char* fmt, va_list args) {
    char buf[256];
    va_list copy;
    // The first pass uses up its argument list, so it gets a copy and args stays whole for a
    // second.
    va_copy(copy, args);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    // n leaves out the terminator, so 255 characters still fit the buffer and 256 take the longer
    // way.
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace

void textattr(int attribute) { state().attribute = attribute & 0xFF; }

void textcolor(int colour) {
    auto& s = state();
    // Attribute 0x1F with colour 0x84 gives 0x10 | 0x84 = 0x94; bits 4 to 6 of colour are dropped.
    s.attribute = (s.attribute & 0x70) | (colour & 0x8F);
}

void clrscr() {
    auto& s = state();
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x) set_cell(x, y, ' ', s.attribute);
    s.x = s.y = 1;
    move_cursor(s);
}

void gotoxy(int x, int y) {
    if (x < 1 || x > 80 || y < 1 || y > 25) return;
    auto& s = state();
    s.x = x;
    s.y = y;
    move_cursor(s);
}

void putch(int c) {
    auto& s = state();
    put_char(s, c);
    move_cursor(s);
}

int cprintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = format(fmt, args);
    va_end(args);
    if (text.empty()) return 0;
    auto& s = state();
    for (const char ch : text) put_char(s, static_cast<unsigned char>(ch));
    move_cursor(s);
    return static_cast<int>(text.size());
}

int printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const std::string text = format(fmt, args);
    va_end(args);
    current_machine().write_stdout(text);
    return static_cast<int>(text.size());
}

int getch() {
    auto& s = state();
    if (s.pending_scan) {
        const int scan = *s.pending_scan;
        s.pending_scan.reset();
        return scan;
    }
    const std::uint16_t key = current_machine().wait_key();
    const int ch = key & 0xFF;
    // A key word of 0x3B00 returns 0 here and 0x3B from the next call, which does not wait.
    if (ch == 0) s.pending_scan = key >> 8;
    return ch;
}

// Bypasses the console state, so a scan code still owed to getch is not seen here.
int bioskey(int command) {
    auto& m = current_machine();
    if (command == 0) return m.wait_key();
    if (command == 1) return m.peek_key().value_or(0);
    return 0;
}

void delay(unsigned milliseconds) { current_machine().delay_ms(milliseconds); }

int wherex() { return state().x; }
int wherey() { return state().y; }
int current_attribute() { return state().attribute; }

}  // namespace mousetest
