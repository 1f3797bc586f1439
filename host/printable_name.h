// A name from the user (a path, an argument) as it may be shown on a terminal: a control byte
// in it (C0, DEL, C1, or a byte that is not UTF-8) would act on the terminal instead of being
// seen, so it is shown escaped (\e, \t, \n, \r, \xNN); the rest, UTF-8 included, as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

inline std::string printable_name(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(name.size());
    const auto escape = [&out](unsigned char b) {
        switch (b) {
            case 0x1B: out += "\\e"; return;
            case '\t': out += "\\t"; return;
            case '\n': out += "\\n"; return;
            case '\r': out += "\\r"; return;
            default: out += "\\x"; out += kHex[b >> 4]; out += kHex[b & 15];
        }
    };
    for (std::size_t i = 0; i < name.size();) {
        const auto b = static_cast<unsigned char>(name[i]);
        if (b < 0x20 || b == 0x7F) {
            escape(b);
            ++i;
            continue;
        }
        if (b < 0x80) {
            out += name[i++];
            continue;
        }
        // A UTF-8 sequence whole and not a C1 control (U+0080-U+009F) is shown; any other
        // byte of 0x80 and above is escaped (0x9B alone is CSI to some terminals).
        const std::size_t length = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
        bool whole = length != 0 && i + length <= name.size() && !(b == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0);
        for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            escape(b);
            ++i;
            continue;
        }
        out.append(name.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace host
