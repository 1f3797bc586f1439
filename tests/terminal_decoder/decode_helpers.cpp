// Helpers for the decoder tests (see decode_helpers.h).
#include "decode_helpers.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace host::terminal {
// gtest finds PrintTo by argument-dependent lookup, so these overloads must stay in the namespace
// of the event types. Keystroke 0x1E61 prints as "key 1E61".
void PrintTo(const Keystroke& k, std::ostream* os) {
    char text[16];
    std::snprintf(text, sizeof text, "key %04X", k.value);
    *os << text;
}
void PrintTo(const MouseReport& m, std::ostream* os) {
    *os << "mouse " << (m.motion ? "motion " : "") << "(" << m.x << "," << m.y << ")"
        << (m.pixels ? "px" : "") << " buttons " << int(m.buttons);
}
void PrintTo(const MouseExtra& m, std::ostream* os) {
    *os << "mouse button " << m.button << (m.pressed ? " pressed" : " released") << " modifiers "
        << int(m.modifiers) << " (" << m.x << "," << m.y << ")" << (m.pixels ? "px" : "");
}
void PrintTo(const ModeReport& m, std::ostream* os) {
    *os << "mode " << m.mode << "=" << m.value;
}
void PrintTo(const DeviceAttributes&, std::ostream* os) {
    *os << "DA1";
}
}  // namespace host::terminal

namespace decoder_test {

using host::terminal::InputDecoder;

std::string escaped(std::string_view bytes) {
    std::string s;
    for (char c : bytes) {
        // Where char is signed, a byte such as 0xC3 is negative; unsigned, it compares and prints
        // as c3.
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) {
            s += "\\e";
        } else if (b < 0x20 || b >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            s += hex;
        } else {
            s += c;
        }
    }
    return s;
}

std::vector<InputEvent> keys(std::initializer_list<std::uint16_t> values) {
    std::vector<InputEvent> v;
    for (auto value : values) v.push_back(host::terminal::Keystroke{value});
    return v;
}

// A fresh decoder carries nothing over from earlier input. A sequence still unfinished at the end
// of bytes stays inside it and does not show in the result.
std::vector<InputEvent> decode(std::string_view bytes, bool pixel_reports) {
    InputDecoder d;
    d.set_pixel_reports(pixel_reports);
    std::vector<InputEvent> out;
    d.feed(bytes, 1'000'000, out);
    return out;
}

// This compares the decoder with itself, so a result that is wrong in the same way for every split
// passes; callers check the expected events separately. For the three bytes of ESC [ A it tries
// splits after bytes 1 and 2, then three single-byte reads. Input of one byte has no split point.
void expect_same_when_split(std::string_view bytes, bool pixel_reports) {
    const auto whole = decode(bytes, pixel_reports);
    for (std::size_t at = 1; at < bytes.size(); ++at) {
        // New for each split, so that no state leaks between rounds; out gathers the events of
        // both feeds.
        InputDecoder d;
        d.set_pixel_reports(pixel_reports);
        std::vector<InputEvent> out;
        d.feed(bytes.substr(0, at), 1'000'000, out);
        d.feed(bytes.substr(at), 1'001'000, out);
        EXPECT_EQ(out, whole) << "split after byte " << at << " of " << escaped(bytes);
    }
    InputDecoder d;
    d.set_pixel_reports(pixel_reports);
    std::vector<InputEvent> out;
    // Times are in microseconds, so the bytes come 1 us apart.
    for (std::size_t i = 0; i < bytes.size(); ++i) d.feed(bytes.substr(i, 1), 1'000'000 + i, out);
    EXPECT_EQ(out, whole) << "byte by byte: " << escaped(bytes);
}

}  // namespace decoder_test
