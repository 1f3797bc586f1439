#include "platform/console.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

// A formatted text: on the stack, or in its own string when longer.
struct Formatted {
    std::array<char, 256> buf;
    std::string long_text;
    std::string_view text;
};

// Appends field, padded to width with pad (left-justified when left), to out at n; false
// when it does not fit.
bool put_field(std::array<char, 256>& out, std::size_t& n, std::string_view field, int width, bool left, char pad) {
    const std::size_t fill = width > 0 && static_cast<std::size_t>(width) > field.size()
                                 ? static_cast<std::size_t>(width) - field.size() : 0;
    if (n + fill + field.size() > out.size()) return false;
    if (!left && pad == '0' && !field.empty() && field[0] == '-') {  // the sign before the zeros
        out[n++] = '-';
        field.remove_prefix(1);
    }
    if (!left) {
        std::memset(out.data() + n, pad, fill);
        n += fill;
    }
    std::memcpy(out.data() + n, field.data(), field.size());
    n += field.size();
    if (left) {
        std::memset(out.data() + n, ' ', fill);
        n += fill;
    }
    return true;
}

// The conversions the program prints with, formatted here: %d, %i, %u, %c, %s and %%, with a
// '-' or '0' flag and a width (given or *). The C library's vsnprintf cost more than all the
// rest of writing a panel's line; any other conversion, or a text longer than the buffer, is
// left to it (false).
bool format_plain(const char* fmt, va_list args, std::array<char, 256>& out, std::size_t& n) {
    n = 0;
    for (const char* p = fmt; *p != 0; ++p) {
        if (*p != '%') {
            if (n == out.size()) return false;
            out[n++] = *p;
            continue;
        }
        ++p;
        bool left = false;
        char pad = ' ';
        for (;; ++p) {
            if (*p == '-') left = true;
            else if (*p == '0') pad = '0';
            else break;
        }
        int width = 0;
        if (*p == '*') {
            width = va_arg(args, int);
            if (width < 0) {
                left = true;
                width = width == INT_MIN ? INT_MAX : -width;
            }
            ++p;
        } else {
            for (; *p >= '0' && *p <= '9'; ++p) {
                if (width > 10'000) return false;
                width = width * 10 + (*p - '0');
            }
        }
        if (left) pad = ' ';
        char digits[24];
        std::string_view field;
        switch (*p) {
            case 'd':
            case 'i': {
                const auto r = std::to_chars(digits, digits + sizeof digits, va_arg(args, int));
                field = std::string_view(digits, static_cast<std::size_t>(r.ptr - digits));
                break;
            }
            case 'u': {
                const auto r = std::to_chars(digits, digits + sizeof digits, va_arg(args, unsigned));
                field = std::string_view(digits, static_cast<std::size_t>(r.ptr - digits));
                break;
            }
            case 'c':
                if (pad == '0') return false;
                digits[0] = static_cast<char>(va_arg(args, int));
                field = std::string_view(digits, 1);
                break;
            case 's': {
                if (pad == '0') return false;
                const char* str = va_arg(args, const char*);
                if (str == nullptr) return false;
                field = str;
                break;
            }
            case '%':
                if (width != 0 || left || pad != ' ') return false;
                field = "%";
                break;
            default:
                return false;
        }
        if (!put_field(out, n, field, width, left, pad)) return false;
    }
    return true;
}

// Formats into a buffer on the stack; only a longer text is formatted again into its own.
void format(const char* fmt, va_list args, Formatted& f) {
    std::size_t n = 0;
    va_list plain;
    va_copy(plain, args);
    const bool done = format_plain(fmt, plain, f.buf, n);
    va_end(plain);
    if (done) {
        f.text = std::string_view(f.buf.data(), n);
        return;
    }
    va_list copy;
    va_copy(copy, args);
    const int len = std::vsnprintf(f.buf.data(), f.buf.size(), fmt, copy);
    va_end(copy);
    if (len <= 0) {
        f.text = {};
    } else if (static_cast<std::size_t>(len) < f.buf.size()) {
        f.text = std::string_view(f.buf.data(), static_cast<std::size_t>(len));
    } else {
        f.long_text.assign(static_cast<std::size_t>(len) + 1, '\0');
        std::vsnprintf(f.long_text.data(), f.long_text.size(), fmt, args);
        f.long_text.resize(static_cast<std::size_t>(len));
        f.text = f.long_text;
    }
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
    Formatted f;
    format(fmt, args, f);
    va_end(args);
    if (f.text.empty()) return 0;
    auto& s = state();
    for (const char ch : f.text) put_char(s, static_cast<unsigned char>(ch));
    move_cursor(s);
    return static_cast<int>(f.text.size());
}

int printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Formatted f;
    format(fmt, args, f);
    va_end(args);
    current_machine().write_stdout(f.text);
    return static_cast<int>(f.text.size());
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
