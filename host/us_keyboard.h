// The US keyboard layout, shared by the hosts that turn typed characters into PC keystrokes.
#pragma once

#include <cstdint>

namespace host {

// clang-format off
// US-layout scan code of the key that types this ASCII character (0 for none).
constexpr std::uint8_t us_scan_code(unsigned char c) {
    constexpr std::uint8_t letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (c >= 'a' && c <= 'z') return letters[c - 'a'];
    if (c >= 'A' && c <= 'Z') return letters[c - 'A'];
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(0x02 + (c - '1'));
    switch (c) {
        case '0': case ')': return 0x0B;
        case '!': return 0x02;
        case '@': return 0x03;
        case '#': return 0x04;
        case '$': return 0x05;
        case '%': return 0x06;
        case '^': return 0x07;
        case '&': return 0x08;
        case '*': return 0x09;
        case '(': return 0x0A;
        case '-': case '_': return 0x0C;
        case '=': case '+': return 0x0D;
        case '[': case '{': return 0x1A;
        case ']': case '}': return 0x1B;
        case ';': case ':': return 0x27;
        case '\'': case '"': return 0x28;
        case '`': case '~': return 0x29;
        case '\\': case '|': return 0x2B;
        case ',': case '<': return 0x33;
        case '.': case '>': return 0x34;
        case '/': case '?': return 0x35;
        case ' ': return 0x39;
        default: return 0;
    }
}

// clang-format on

}  // namespace host
