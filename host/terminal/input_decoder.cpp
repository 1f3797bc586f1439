// Terminal input to BIOS keystrokes, mouse reports and query answers. Each step looks at the
// start of the pending bytes and either decodes a complete unit, waits for more (an incomplete
// sequence), or drops a unit it does not know. An incomplete sequence that nothing completes
// within the ESC timeout (the input found empty after it) is resolved as the keys a person typed.
#include "host/terminal/input_decoder.h"

#include "host/terminal/code_page_437.h"
#include "host/us_keyboard.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace host::terminal {
namespace {

constexpr std::size_t kNeedMore = std::numeric_limits<std::size_t>::max();
constexpr unsigned char kEsc = 0x1B;
constexpr std::uint16_t kEscapeKey = 0x011B;
// Longest control sequence kept whole; the longest real answer (DA1) is about 60 bytes.
constexpr std::size_t kMaxSequence = 256;
// Numbers in sequences saturate here: far above any real coordinate, far below overflow.
constexpr int kNumberCap = 1'000'000'000;
constexpr std::size_t kMaxParams = 16;

constexpr std::uint16_t key(std::uint8_t scan, std::uint8_t ch) {
    return static_cast<std::uint16_t>(scan << 8 | ch);
}

// clang-format off
// The keystroke for one byte a terminal in raw mode sends for a plain key press (0-127).
std::uint16_t plain_key(unsigned char c) {
    switch (c) {
        case 0: return key(0x03, 0);      // Ctrl+@ / Ctrl+Space: the BIOS Ctrl+2
        case 8: case 127: return 0x0E08;  // Backspace, whichever byte the terminal sends
        case 9: return 0x0F09;
        case 13: return 0x1C0D;
        case 27: return kEscapeKey;
        case 28: return key(0x2B, 28);    // Ctrl+backslash
        case 29: return key(0x1B, 29);    // Ctrl+]
        case 30: return key(0x07, 30);    // Ctrl+^ (Ctrl+6)
        case 31: return key(0x0C, 31);    // Ctrl+_ (Ctrl+-)
        default: break;
    }
    if (c < 32) return key(us_scan_code(static_cast<unsigned char>('a' + c - 1)), c);  // Ctrl+letter
    return key(us_scan_code(c), c);
}

// Alt plus the key that sends this byte (the terminal sends ESC, then the byte). Alt wins over
// Ctrl and Shift as in the BIOS, so Ctrl+Alt+A and Alt+Shift+A are both Alt+A.
std::uint16_t alt_key(unsigned char c) {
    switch (c) {
        case 8: case 127: return key(0x0E, 0);
        case 9: return key(0xA5, 0);
        case 13: return key(0x1C, 0);
        case ' ': return key(0x39, ' ');  // the BIOS keeps the space for Alt+Space
        default: break;
    }
    std::uint8_t scan = plain_key(c) >> 8;
    if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<std::uint8_t>(scan + 0x76);  // 1..= row
    return key(scan, 0);
}

// Scan codes of a key without a character: plain, with Shift, with Ctrl, with Alt.
struct KeyCodes {
    std::uint8_t plain, shift, ctrl, alt;
};
// The grey keys give the same code with Shift as without (the BIOS only notes the flag).
constexpr KeyCodes kUp{0x48, 0x48, 0x8D, 0x98};
constexpr KeyCodes kDown{0x50, 0x50, 0x91, 0xA0};
constexpr KeyCodes kRight{0x4D, 0x4D, 0x74, 0x9D};
constexpr KeyCodes kLeft{0x4B, 0x4B, 0x73, 0x9B};
constexpr KeyCodes kHome{0x47, 0x47, 0x77, 0x97};
constexpr KeyCodes kEnd{0x4F, 0x4F, 0x75, 0x9F};
constexpr KeyCodes kPgUp{0x49, 0x49, 0x84, 0x99};
constexpr KeyCodes kPgDn{0x51, 0x51, 0x76, 0xA1};
constexpr KeyCodes kIns{0x52, 0x52, 0x92, 0xA2};
constexpr KeyCodes kDel{0x53, 0x53, 0x93, 0xA3};
constexpr std::array<KeyCodes, 12> kF = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
}};

// xterm's modifier parameter is 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta); Alt wins, then Ctrl.
std::uint16_t with_modifier(const KeyCodes& k, int modifier) {
    const int bits = modifier >= 2 ? modifier - 1 : 0;
    if (bits & 2) return key(k.alt, 0);
    if (bits & 4) return key(k.ctrl, 0);
    if (bits & 1) return key(k.shift, 0);
    return key(k.plain, 0);
}

// Keys named by their final byte (CSI or SS3 form), F3 aside (see the R case below).
const KeyCodes* final_byte_key(char final_byte) {
    switch (final_byte) {
        case 'A': return &kUp;
        case 'B': return &kDown;
        case 'C': return &kRight;
        case 'D': return &kLeft;
        case 'H': return &kHome;
        case 'F': return &kEnd;
        case 'P': return &kF[0];
        case 'Q': return &kF[1];
        case 'R': return &kF[2];
        case 'S': return &kF[3];
        default: return nullptr;
    }
}

// The numeric keypad in application mode (left set by an earlier program, or by keypad_xmit):
// SS3 p-y digits, j * k + m - n . o / M Enter, as the BIOS gives them with NumLock on.
std::uint16_t keypad_key(char final_byte) {
    // Scan codes of the keypad keys 0-9.
    constexpr std::uint8_t digit_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                             0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final_byte >= 'p' && final_byte <= 'y') {
        const int digit = final_byte - 'p';
        return key(digit_scan[digit], static_cast<std::uint8_t>('0' + digit));
    }
    switch (final_byte) {
        case 'j': return key(0x37, '*');
        case 'k': return key(0x4E, '+');
        case 'm': return key(0x4A, '-');
        case 'n': return key(0x53, '.');
        case 'o': return key(0x35, '/');
        case 'M': return 0x1C0D;
        default: return 0;
    }
}

// Keys of the CSI n ~ form (vt220 and xterm numbering, 7/8 from rxvt).
const KeyCodes* tilde_key(int n) {
    switch (n) {
        case 1: case 7: return &kHome;
        case 2: return &kIns;
        case 3: return &kDel;
        case 4: case 8: return &kEnd;
        case 5: return &kPgUp;
        case 6: return &kPgDn;
        case 11: case 12: case 13: case 14: case 15: return &kF[static_cast<std::size_t>(n - 11)];
        case 17: case 18: case 19: case 20: case 21: return &kF[static_cast<std::size_t>(n - 12)];
        case 23: case 24: return &kF[static_cast<std::size_t>(n - 13)];
        default: return nullptr;
    }
}

// clang-format on

// Numeric parameters of a control sequence: fields of an optional '-' and digits, separated
// by ';', then intermediate bytes (0x20-0x2F). Empty fields read 0.
struct Params {
    std::array<int, kMaxParams> value{};
    std::size_t count = 0;
    std::string_view intermediates;

    int at(std::size_t i) const { return i < count && i < kMaxParams ? value[i] : 0; }
};

bool parse_params(std::string_view body, Params& p) {
    std::size_t i = 0;
    if (body.empty() || (body[0] >= 0x20 && body[0] <= 0x2F && body[0] != '-')) {
        p.intermediates = body;
    } else {
        for (;;) {
            bool negative = false;
            if (i < body.size() && body[i] == '-') {
                negative = true;
                ++i;
            }
            int v = 0;
            while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
                const int digit = body[i] - '0';
                v = v > (kNumberCap - digit) / 10 ? kNumberCap : v * 10 + digit;
                ++i;
            }
            if (p.count < kMaxParams) p.value[p.count] = negative ? -v : v;
            ++p.count;
            if (i < body.size() && body[i] == ';') {
                ++i;
                continue;
            }
            break;
        }
        p.intermediates = body.substr(i);
    }
    for (char c : p.intermediates) {
        if (c < 0x20 || c > 0x2F) return false;
    }
    return true;
}

bool is_final(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}

}  // namespace

void InputDecoder::feed(std::string_view bytes, std::uint64_t now_us,
                        std::vector<InputEvent>& out) {
    // Bytes that were waiting when they were read continue what is pending, however late the
    // read: only a read that finds nothing (expire) says the input stayed quiet.
    if (bytes.empty()) return;
    pending_.append(bytes);
    decode_pending(out);
    pending_since_us_ = now_us;  // the timeout runs from the last byte that arrived
}

// Decodes from the start of pending_ for as long as units are complete; keeps the rest.
void InputDecoder::decode_pending(std::vector<InputEvent>& out) {
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(pos);
        std::size_t used = 0;
        switch (mode_) {
            case Mode::kNormal:
                used = decode(rest, out);
                break;
            case Mode::kString:
                used = skip_string(rest);
                break;
            case Mode::kSequenceTail:
                used = skip_sequence_tail(rest);
                break;
        }
        if (used == kNeedMore) break;
        pos += used;  // 0 only when the mode changed and the byte is decoded afresh
    }
    pending_.erase(0, pos);
}

void InputDecoder::expire(std::uint64_t now_us, std::vector<InputEvent>& out) {
    const auto due = deadline_us();
    if (!due || now_us < *due) return;
    // Nothing completed the sequence in time, so no terminal sent it: ESC and the byte after it
    // were an Alt key (or ESC alone the Escape key) and the bytes after those were keys too. A
    // string or an overlong sequence that never ended is dropped. What the rest leaves
    // pending has waited as long, so it is resolved in turn.
    while (mode_ != Mode::kNormal || !pending_.empty()) {
        std::string rest;
        if (mode_ != Mode::kNormal) {
            mode_ = Mode::kNormal;
            // An ESC inside a string that nothing followed: the user's Escape.
            if (pending_.size() == 1) out.push_back(Keystroke{kEscapeKey});
        } else if (static_cast<unsigned char>(pending_[0]) == kEsc) {
            out.push_back(Keystroke{pending_.size() == 1
                                        ? kEscapeKey
                                        : alt_key(static_cast<unsigned char>(pending_[1]))});
            if (pending_.size() > 2) rest = pending_.substr(2);
        }  // else a UTF-8 character cut short: dropped
        pending_ = std::move(rest);
        decode_pending(out);
    }
}

std::optional<std::uint64_t> InputDecoder::deadline_us() const {
    if (pending_.empty() && mode_ == Mode::kNormal) return std::nullopt;
    constexpr auto kLatest = std::numeric_limits<std::uint64_t>::max();
    return pending_since_us_ > kLatest - timeout_us_ ? kLatest : pending_since_us_ + timeout_us_;
}

// One unit at the start of bytes: the count of bytes it used, or kNeedMore.
std::size_t InputDecoder::decode(std::string_view bytes, std::vector<InputEvent>& out) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b == kEsc) return decode_escape(bytes, out);
    if (b < 0x80) {
        out.push_back(Keystroke{plain_key(b)});
        return 1;
    }
    // UTF-8: a character of code page 437 is its code with scan code 0; others are dropped.
    std::size_t length = 0;
    std::uint32_t code_point = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code_point = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code_point = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code_point = b & 0x07;
    } else {
        return 1;  // a stray continuation byte or an impossible lead
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= bytes.size()) return kNeedMore;
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c & 0xC0) != 0x80) return i;  // cut short: drop what came, decode c afresh
        code_point = code_point << 6 | (c & 0x3Fu);
    }
    const bool overlong =
        (length == 3 && code_point < 0x800) || (length == 4 && code_point < 0x10000);
    const bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (!overlong && !surrogate && code_point <= 0x10FFFF) {
        if (const int c = cp437_from_unicode(code_point); c >= 0)
            out.push_back(Keystroke{static_cast<std::uint16_t>(c)});
    }
    return length;
}

std::size_t InputDecoder::decode_escape(std::string_view bytes, std::vector<InputEvent>& out) {
    if (bytes.size() < 2) return kNeedMore;  // a lone ESC: the Escape key or the start of more
    const auto c = static_cast<unsigned char>(bytes[1]);
    switch (c) {
        case '[':
            return decode_csi(bytes, out);
        case 'O':
            return decode_ss3(bytes, out);
        case ']':
        case 'P': {
            // OSC and DCS answers start with a digit (DCS also > or !); anything else after
            // ESC ] or ESC P is Alt+] or Alt+Shift+P.
            if (bytes.size() < 3) return kNeedMore;
            const auto d = static_cast<unsigned char>(bytes[2]);
            if ((d >= '0' && d <= '9') || (c == 'P' && (d == '>' || d == '!'))) {
                mode_ = Mode::kString;
                return 2;
            }
            break;
        }
        default:
            break;
    }
    if (c == kEsc || c >= 0x80) {
        // ESC ESC: the first is the Escape key and the second starts afresh (so ESC followed at
        // once by a report gives both); no BIOS Alt code exists for non-ASCII characters.
        out.push_back(Keystroke{kEscapeKey});
        return 1;
    }
    out.push_back(Keystroke{alt_key(c)});
    return 2;
}

std::size_t InputDecoder::decode_csi(std::string_view bytes, std::vector<InputEvent>& out) {
    if (bytes.size() < 3) return kNeedMore;
    if (bytes[2] == 'M') {
        // Legacy mouse report: three bytes, each value + 32.
        if (bytes.size() < 6) return kNeedMore;
        const int cb = static_cast<unsigned char>(bytes[3]) - 32;
        const int x = static_cast<unsigned char>(bytes[4]) - 32;
        const int y = static_cast<unsigned char>(bytes[5]) - 32;
        if (cb >= 0) mouse(cb, std::max(x, 1), std::max(y, 1), false, false, out);
        return 6;
    }
    if (bytes[2] == '[') {
        // Linux console F1-F5: CSI [ A to CSI [ E.
        if (bytes.size() < 4) return kNeedMore;
        const auto c = static_cast<unsigned char>(bytes[3]);
        if (c >= 'A' && c <= 'E') out.push_back(Keystroke{key(kF[c - 'A'].plain, 0)});
        return c >= 0x20 && c <= 0x7E ? 4 : 3;
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '$' && i > 2 &&
            std::all_of(bytes.begin() + 2, bytes.begin() + static_cast<std::ptrdiff_t>(i),
                        [](char d) { return d >= '0' && d <= '9'; })) {
            csi(bytes.substr(2, i - 2), '$', out);  // rxvt's Shift form CSI n $ ends at the $
            return i + 1;
        }
        if (c >= 0x20 && c <= 0x3F) {
            if (i + 1 >= kMaxSequence) {
                mode_ = Mode::kSequenceTail;  // too long to be real: skip it without keeping it
                return i + 1;
            }
            continue;
        }
        if (is_final(c)) {
            csi(bytes.substr(2, i - 2), static_cast<char>(c), out);
            return i + 1;
        }
        return i;  // a control byte, ESC or non-ASCII inside: drop the broken sequence, keep c
    }
    return kNeedMore;
}

std::size_t InputDecoder::decode_ss3(std::string_view bytes, std::vector<InputEvent>& out) {
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c >= '0' && c <= '9') || c == ';') {
            if (i + 1 >= kMaxSequence) {
                mode_ = Mode::kSequenceTail;
                return i + 1;
            }
            continue;
        }
        if (is_final(c)) {
            // SS3 keys; some terminals put a modifier in front (ESC O 5 A or ESC O 1;5 A);
            // rxvt sends Ctrl+arrows as SS3 a-d.
            Params p;
            const KeyCodes* k = final_byte_key(static_cast<char>(c));
            if (k && parse_params(bytes.substr(2, i - 2), p) && p.count <= 2) {
                out.push_back(Keystroke{with_modifier(*k, p.count == 0 ? 1 : p.at(p.count - 1))});
            } else if (c >= 'a' && c <= 'd' && i == 2) {
                out.push_back(
                    Keystroke{with_modifier(*final_byte_key(static_cast<char>(c - 'a' + 'A')), 5)});
            } else if (const std::uint16_t pad = keypad_key(static_cast<char>(c))) {
                out.push_back(Keystroke{pad});
            }
            return i + 1;
        }
        if (i == 2) {
            out.push_back(Keystroke{alt_key('O')});  // ESC O then a control byte: Alt+Shift+O
            return 2;
        }
        return i;
    }
    return kNeedMore;
}

// Inside an OSC or DCS string: everything up to BEL or ST (ESC \) is dropped. Any other
// control byte or ESC ends it too, so keys typed after a false start are not swallowed.
std::size_t InputDecoder::skip_string(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0x07) {
            mode_ = Mode::kNormal;
            return i + 1;
        }
        if (c == kEsc) {
            if (i + 1 >= bytes.size()) return i == 0 ? kNeedMore : i;
            mode_ = Mode::kNormal;
            return bytes[i + 1] == '\\' ? i + 2 : i;
        }
        if (c < 0x20) {
            mode_ = Mode::kNormal;
            return i;
        }
    }
    return bytes.size();
}

// The rest of an overlong control sequence: parameter bytes up to its final byte.
std::size_t InputDecoder::skip_sequence_tail(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c <= 0x3F) continue;
        mode_ = Mode::kNormal;
        return is_final(c) ? i + 1 : i;
    }
    return bytes.size();
}

// A complete CSI sequence: body is what lies between CSI and the final byte.
void InputDecoder::csi(std::string_view body, char final_byte, std::vector<InputEvent>& out) {
    char marker = 0;
    if (!body.empty() && body[0] >= '<' && body[0] <= '?') {
        marker = body[0];
        body.remove_prefix(1);
    }
    Params p;
    if (!parse_params(body, p)) return;
    if (marker == '<') {
        // SGR mouse report: CSI < Cb ; Cx ; Cy M (press, motion) or m (release).
        if ((final_byte == 'M' || final_byte == 'm') && p.intermediates.empty() && p.count == 3) {
            int x = p.at(1);
            int y = p.at(2);
            if (!pixel_reports_) {
                x = std::max(x, 1);
                y = std::max(y, 1);
            }
            mouse(p.at(0), x, y, pixel_reports_, final_byte == 'm', out);
        }
        return;
    }
    if (marker == '?') {
        if (final_byte == 'y' && p.intermediates == "$" && p.count == 2) {
            out.push_back(ModeReport{p.at(0), p.at(1)});
        } else if (final_byte == 'c' && p.intermediates.empty()) {
            out.push_back(DeviceAttributes{});
        }
        return;
    }
    if (marker != 0 || !p.intermediates.empty() || p.count > 2) return;  // other answers
    if (final_byte == 'Z') {
        out.push_back(Keystroke{key(0x0F, 0)});  // Shift+Tab
        return;
    }
    if (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@') {
        // xterm CSI n ; m ~, and rxvt's CSI n $ (Shift), n ^ (Ctrl), n @ (Ctrl+Shift).
        int modifier = p.at(1);
        if (final_byte != '~') {
            if (p.count != 1) return;
            modifier = final_byte == '$' ? 2 : final_byte == '^' ? 5 : 6;
        }
        if (const KeyCodes* k = tilde_key(p.at(0)))
            out.push_back(Keystroke{with_modifier(*k, modifier)});
        return;
    }
    if (final_byte >= 'a' && final_byte <= 'd' && p.count == 0) {
        out.push_back(Keystroke{
            with_modifier(*final_byte_key(static_cast<char>(final_byte - 'a' + 'A')), 2)});
        return;  // rxvt's Shift+arrows
    }
    // CSI R with parameters is also the cursor position report (CSI row ; col R). CSI 1 ; m R
    // with m a modifier (2-16) is read as a modified F3: we never ask for the cursor position,
    // and a report of row 1 with so small a column would be the one case taken for a key.
    // Any other CSI row ; col R is a cursor position report and dropped.
    if (final_byte == 'R' && p.count > 0 &&
        !(p.count == 2 && p.at(0) == 1 && p.at(1) >= 2 && p.at(1) <= 16)) {
        return;
    }
    // Letter keys: no parameters, or 1 ; modifier. Focus reports (CSI I, CSI O) and anything
    // unknown end here and are dropped.
    const KeyCodes* k = final_byte_key(final_byte);
    if (k && p.at(0) <= 1) out.push_back(Keystroke{with_modifier(*k, p.at(1))});
}

// One mouse report. Low bits of cb: 0 left, 1 middle, 2 right, 3 release / no button; +32
// motion; 64-67 the wheel and 128-131 buttons 8-11, which are never left, right or middle;
// the modifier bits 4, 8 and 16 do not change the button.
// The buttons held come from presses and releases alone. A motion report's button code is
// not trusted: some terminals (rxvt-unicode) send plain motion with the code of the last
// button pressed, long after its release.
void InputDecoder::mouse(int cb, int x, int y, bool pixels, bool sgr_release,
                         std::vector<InputEvent>& out) {
    const bool motion = (cb & 32) != 0;
    if (cb >= 0 && cb <= 255 && !motion && (cb & 0xC0) != 0 && (cb & 0xC0) != 0xC0) {
        mouse_extra(cb, x, y, pixels, sgr_release, out);
        return;
    }
    if (cb < 0 || cb > 255 || (cb & 0xC0) != 0) {
        // Motion with the wheel or an extra button named moves with the buttons unchanged;
        // any other code is no button at all.
        if (motion) out.push_back(MouseReport{x, y, pixels, buttons_, true});
        return;
    }
    const int low = cb & 3;
    const std::uint8_t bit = low == 0 ? 1 : low == 1 ? 4 : low == 2 ? 2 : 0;
    bool all_up = false;
    if (!motion) {
        if (sgr_release) {
            all_up = low == 3;
            buttons_ = low == 3 ? 0 : static_cast<std::uint8_t>(buttons_ & ~bit);
        } else if (low == 3) {
            all_up = true;
            buttons_ = 0;  // legacy release: it does not say which button, so all are up
        } else {
            buttons_ |= bit;
        }
    }
    out.push_back(MouseReport{x, y, pixels, buttons_, motion});
    if (all_up) release_extras(x, y, pixels, out);
}

// The wheel (64-67: up, down, left, right, a step each, never released) and buttons 8-11
// (128-131), with the modifier bits 4, 8 and 16 beside them. 192 and up name no button.
void InputDecoder::mouse_extra(int cb, int x, int y, bool pixels, bool sgr_release,
                               std::vector<InputEvent>& out) {
    const auto modifiers = static_cast<std::uint8_t>(cb & 28);
    const int low = cb & 3;
    if ((cb & 0xC0) == 64) {
        if (!sgr_release) out.push_back(MouseExtra{4 + low, true, modifiers, x, y, pixels});
        return;
    }
    const auto bit = static_cast<std::uint8_t>(1U << low);
    if (sgr_release) {
        if ((extra_buttons_ & bit) == 0) return;  // a release of a button not held
        extra_buttons_ = static_cast<std::uint8_t>(extra_buttons_ & ~bit);
        out.push_back(MouseExtra{8 + low, false, modifiers, x, y, pixels});
        return;
    }
    extra_buttons_ |= bit;
    out.push_back(MouseExtra{8 + low, true, modifiers, x, y, pixels});
}

// A release that names no button (legacy, or SGR code 3) lets buttons 8-11 up too.
void InputDecoder::release_extras(int x, int y, bool pixels, std::vector<InputEvent>& out) {
    for (int low = 0; low < 4; ++low) {
        if ((extra_buttons_ & (1U << low)) != 0)
            out.push_back(MouseExtra{8 + low, false, 0, x, y, pixels});
    }
    extra_buttons_ = 0;
}

}  // namespace host::terminal
