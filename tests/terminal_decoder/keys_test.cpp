// Keys: characters, control bytes, Alt, the keys without a character and their modified forms,
// UTF-8. Expected values are the PC BIOS keystrokes (scan code x 256 + character).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "decode_helpers.h"

namespace {

using decoder_test::decode;
using decoder_test::escaped;
using decoder_test::expect_same_when_split;
using decoder_test::keys;

struct KeyCase {
    std::string bytes;
    std::vector<std::uint16_t> expected;
};

void expect_keys(const std::vector<KeyCase>& cases) {
    for (const auto& c : cases) {
        std::vector<host::terminal::InputEvent> want;
        for (auto v : c.expected) want.push_back(host::terminal::Keystroke{v});
        EXPECT_EQ(decode(c.bytes), want) << escaped(c.bytes);
        expect_same_when_split(c.bytes);
    }
}

TEST(DecoderKeys, PrintableCharactersCarryTheirUsLayoutScanCode) {
    // Each key of the US layout: its two characters and its scan code.
    const struct {
        const char* chars;
        std::uint8_t scan;
    } layout[] = {
        {"`~", 0x29}, {"1!", 0x02}, {"2@", 0x03}, {"3#", 0x04}, {"4$", 0x05}, {"5%", 0x06},
        {"6^", 0x07}, {"7&", 0x08}, {"8*", 0x09}, {"9(", 0x0A}, {"0)", 0x0B}, {"-_", 0x0C},
        {"=+", 0x0D}, {"qQ", 0x10}, {"wW", 0x11}, {"eE", 0x12}, {"rR", 0x13}, {"tT", 0x14},
        {"yY", 0x15}, {"uU", 0x16}, {"iI", 0x17}, {"oO", 0x18}, {"pP", 0x19}, {"[{", 0x1A},
        {"]}", 0x1B}, {"aA", 0x1E}, {"sS", 0x1F}, {"dD", 0x20}, {"fF", 0x21}, {"gG", 0x22},
        {"hH", 0x23}, {"jJ", 0x24}, {"kK", 0x25}, {"lL", 0x26}, {";:", 0x27}, {"'\"", 0x28},
        {"\\|", 0x2B}, {"zZ", 0x2C}, {"xX", 0x2D}, {"cC", 0x2E}, {"vV", 0x2F}, {"bB", 0x30},
        {"nN", 0x31}, {"mM", 0x32}, {",<", 0x33}, {".>", 0x34}, {"/?", 0x35}, {"  ", 0x39},
    };
    for (const auto& k : layout) {
        for (int i = 0; i < 2; ++i) {
            const auto ch = static_cast<unsigned char>(k.chars[i]);
            const auto want = static_cast<std::uint16_t>(k.scan << 8 | ch);
            EXPECT_EQ(decode(std::string(1, k.chars[i])), keys({want})) << k.chars[i];
        }
    }
}

TEST(DecoderKeys, ControlBytes) {
    expect_keys({
        {"\r", {0x1C0D}},    // Enter (no ICRNL)
        {"\x7f", {0x0E08}},  // Backspace as most terminals send it
        {"\b", {0x0E08}},    // ... and as some do
        {"\t", {0x0F09}},
        {"\x03", {0x2E03}},  // Ctrl+C (no ISIG)
        {"\x01", {0x1E01}},
        {"\x1a", {0x2C1A}},
        {"\n", {0x240A}},  // Ctrl+J
        {std::string(1, '\0'), {0x0300}},  // Ctrl+Space / Ctrl+@: the BIOS Ctrl+2
        {"\x1c", {0x2B1C}},
        {"\x1d", {0x1B1D}},
        {"\x1e", {0x071E}},
        {"\x1f", {0x0C1F}},
        {"ab\r", {0x1E61, 0x3062, 0x1C0D}},
    });
}

TEST(DecoderKeys, AltIsEscThenTheKey) {
    expect_keys({
        {"\x1b" "a", {0x1E00}},
        {"\x1b" "A", {0x1E00}},
        {"\x1b" "x", {0x2D00}},
        {"\x1b" "1", {0x7800}},
        {"\x1b" "0", {0x8100}},
        {"\x1b" "-", {0x8200}},
        {"\x1b" "=", {0x8300}},
        {"\x1b" "!", {0x7800}},  // Alt wins over Shift
        {"\x1b" "[x", {}},       // CSI x: an unknown sequence, not Alt+[
        {"\x1b" ";", {0x2700}},
        {"\x1b" "/", {0x3500}},
        {"\x1b" " ", {0x3920}},
        {"\x1b" "\r", {0x1C00}},
        {"\x1b" "\x7f", {0x0E00}},
        {"\x1b" "\t", {0xA500}},
        {"\x1b" "\x03", {0x2E00}},     // Ctrl+Alt+C reads as Alt+C, as in the BIOS
        {"\x1b" "]x", {0x1B00, 0x2D78}},  // not an OSC string
        {"\x1b" "Pa", {0x1900, 0x1E61}},  // not a DCS string
        {"\x1b" "O\r", {0x1800, 0x1C0D}},
        {"\x1b" "\xc3\xa9", {0x011B, 0x0082}},  // no Alt code for non-ASCII: Escape, then it
    });
}

TEST(DecoderKeys, KeysWithoutCharacterInEveryForm) {
    expect_keys({
        {"\x1b[A", {0x4800}}, {"\x1bOA", {0x4800}}, {"\x1b[B", {0x5000}}, {"\x1bOB", {0x5000}},
        {"\x1b[C", {0x4D00}}, {"\x1bOC", {0x4D00}}, {"\x1b[D", {0x4B00}}, {"\x1bOD", {0x4B00}},
        {"\x1b[H", {0x4700}}, {"\x1bOH", {0x4700}}, {"\x1b[1~", {0x4700}}, {"\x1b[7~", {0x4700}},
        {"\x1b[F", {0x4F00}}, {"\x1bOF", {0x4F00}}, {"\x1b[4~", {0x4F00}}, {"\x1b[8~", {0x4F00}},
        {"\x1b[2~", {0x5200}}, {"\x1b[3~", {0x5300}}, {"\x1b[5~", {0x4900}}, {"\x1b[6~", {0x5100}},
        {"\x1bOP", {0x3B00}}, {"\x1bOQ", {0x3C00}}, {"\x1bOR", {0x3D00}}, {"\x1bOS", {0x3E00}},
        {"\x1b[11~", {0x3B00}}, {"\x1b[12~", {0x3C00}},
        {"\x1b[13~", {0x3D00}}, {"\x1b[14~", {0x3E00}},
        {"\x1b[[A", {0x3B00}}, {"\x1b[[C", {0x3D00}}, {"\x1b[[E", {0x3F00}},  // Linux console
        {"\x1b[15~", {0x3F00}}, {"\x1b[17~", {0x4000}}, {"\x1b[18~", {0x4100}},
        {"\x1b[19~", {0x4200}}, {"\x1b[20~", {0x4300}}, {"\x1b[21~", {0x4400}},
        {"\x1b[23~", {0x8500}}, {"\x1b[24~", {0x8600}},
        {"\x1b[Z", {0x0F00}},  // Shift+Tab
        // The keypad in application mode.
        {"\x1bOp", {0x5230}}, {"\x1bOt", {0x4B34}}, {"\x1bOy", {0x4939}}, {"\x1bOj", {0x372A}},
        {"\x1bOk", {0x4E2B}}, {"\x1bOm", {0x4A2D}}, {"\x1bOn", {0x532E}}, {"\x1bOo", {0x352F}},
        {"\x1bOM", {0x1C0D}},
        // rxvt's modified forms.
        {"\x1b[a", {0x4800}}, {"\x1bOd", {0x7300}}, {"\x1b[3$", {0x5300}}, {"\x1b[7^", {0x7700}},
        {"\x1b[5@", {0x8400}}, {"\x1b[11^", {0x5E00}}, {"\x1b[3$" "a", {0x5300, 0x1E61}},
        {"\x1b[A\x1bOB" "a", {0x4800, 0x5000, 0x1E61}},
    });
}

// The BIOS codes of one key plain and with Shift, Ctrl and Alt; the terminal sends the
// modified form through a printf pattern taking the modifier parameter.
struct ModifiedKey {
    const char* plain;
    const char* modified;
    std::uint16_t codes[4];  // plain, Shift, Ctrl, Alt
};

TEST(DecoderKeys, ModifiersGiveTheBiosShiftCtrlAltCodes) {
    const ModifiedKey table[] = {
        {"\x1bOP", "\x1b[1;%dP", {0x3B00, 0x5400, 0x5E00, 0x6800}},
        {"\x1bOQ", "\x1b[1;%dQ", {0x3C00, 0x5500, 0x5F00, 0x6900}},
        {"\x1bOR", "\x1b[1;%dR", {0x3D00, 0x5600, 0x6000, 0x6A00}},
        {"\x1bOS", "\x1b[1;%dS", {0x3E00, 0x5700, 0x6100, 0x6B00}},
        {"\x1b[15~", "\x1b[15;%d~", {0x3F00, 0x5800, 0x6200, 0x6C00}},
        {"\x1b[17~", "\x1b[17;%d~", {0x4000, 0x5900, 0x6300, 0x6D00}},
        {"\x1b[18~", "\x1b[18;%d~", {0x4100, 0x5A00, 0x6400, 0x6E00}},
        {"\x1b[19~", "\x1b[19;%d~", {0x4200, 0x5B00, 0x6500, 0x6F00}},
        {"\x1b[20~", "\x1b[20;%d~", {0x4300, 0x5C00, 0x6600, 0x7000}},
        {"\x1b[21~", "\x1b[21;%d~", {0x4400, 0x5D00, 0x6700, 0x7100}},
        {"\x1b[23~", "\x1b[23;%d~", {0x8500, 0x8700, 0x8900, 0x8B00}},
        {"\x1b[24~", "\x1b[24;%d~", {0x8600, 0x8800, 0x8A00, 0x8C00}},
        // Shift on the grey keys leaves the code as it is.
        {"\x1b[A", "\x1b[1;%dA", {0x4800, 0x4800, 0x8D00, 0x9800}},
        {"\x1b[B", "\x1b[1;%dB", {0x5000, 0x5000, 0x9100, 0xA000}},
        {"\x1b[C", "\x1b[1;%dC", {0x4D00, 0x4D00, 0x7400, 0x9D00}},
        {"\x1b[D", "\x1b[1;%dD", {0x4B00, 0x4B00, 0x7300, 0x9B00}},
        {"\x1b[H", "\x1b[1;%dH", {0x4700, 0x4700, 0x7700, 0x9700}},
        {"\x1b[F", "\x1b[1;%dF", {0x4F00, 0x4F00, 0x7500, 0x9F00}},
        {"\x1b[5~", "\x1b[5;%d~", {0x4900, 0x4900, 0x8400, 0x9900}},
        {"\x1b[6~", "\x1b[6;%d~", {0x5100, 0x5100, 0x7600, 0xA100}},
        {"\x1b[2~", "\x1b[2;%d~", {0x5200, 0x5200, 0x9200, 0xA200}},
        {"\x1b[3~", "\x1b[3;%d~", {0x5300, 0x5300, 0x9300, 0xA300}},
    };
    const int modifier[4] = {1, 2, 5, 3};  // none, Shift, Ctrl, Alt
    for (const auto& k : table) {
        EXPECT_EQ(decode(k.plain), keys({k.codes[0]})) << escaped(k.plain);
        for (int m = 1; m < 4; ++m) {
            char seq[32];
            std::snprintf(seq, sizeof seq, k.modified, modifier[m]);
            EXPECT_EQ(decode(seq), keys({k.codes[m]})) << escaped(seq);
            expect_same_when_split(seq);
        }
    }
    expect_keys({
        {"\x1b[1;6A", {0x8D00}},  // Ctrl+Shift: Ctrl wins
        {"\x1b[1;7A", {0x9800}},  // Ctrl+Alt: Alt wins
        {"\x1bO5A", {0x8D00}},    // modifier inside SS3, as some terminals send it
        {"\x1bO1;2P", {0x5400}},
    });
}

TEST(DecoderKeys, Utf8InCodePage437GivesItsCodeOthersAreDropped) {
    expect_keys({
        {"\xc3\xa9", {0x0082}},          // é
        {"\xc3\x87", {0x0080}},          // Ç
        {"\xe2\x96\x91", {0x00B0}},      // ░
        {"\xe2\x96\x88", {0x00DB}},      // █
        {"\xce\xb1", {0x00E0}},          // α
        {"\xc2\xa0", {0x00FF}},          // no-break space
        {"\xe2\x82\xac" "a", {0x1E61}},  // € is not in the code page
        {"\xf0\x9f\x98\x80" "a", {0x1E61}},
        {"\xc3" "a", {0x1E61}},          // cut short
        {"\xe2\x96" "\r", {0x1C0D}},
        {"\x80\xbf" "a", {0x1E61}},      // stray continuation bytes
        {"\xc0\xa1" "a", {0x1E61}},      // overlong
        {"\xe0\x80\xa1" "a", {0x1E61}},  // overlong
        {"\xed\xa0\x80" "a", {0x1E61}},  // surrogate
        {"\xf8\x88\x80\x80\x80" "a", {0x1E61}},
    });
}

}  // namespace
