// Mouse reports: SGR, SGR-pixel and legacy encodings, the buttons held from press to release,
// wheel and extra buttons, coordinate clamping.
#include <gtest/gtest.h>

#include <string>

#include "decode_helpers.h"

namespace {

using decoder_test::decode;
using decoder_test::escaped;
using decoder_test::expect_same_when_split;
using host::terminal::InputEvent;
using host::terminal::MouseExtra;
using host::terminal::MouseReport;

constexpr std::uint8_t L = 1, R = 2, M = 4;

MouseReport press(int x, int y, std::uint8_t buttons) { return {x, y, false, buttons, false}; }
MouseReport move(int x, int y, std::uint8_t buttons) { return {x, y, false, buttons, true}; }

// A legacy report: CSI M and the three values + 32.
std::string legacy(int cb, int x, int y) {
    return std::string("\x1b[M") + static_cast<char>(cb + 32) + static_cast<char>(x + 32) +
           static_cast<char>(y + 32);
}

struct MouseCase {
    const char* name;
    std::string bytes;
    std::vector<MouseReport> expected;
};

void expect_reports(const std::vector<MouseCase>& cases, bool pixels = false) {
    for (const auto& c : cases) {
        const std::vector<InputEvent> want(c.expected.begin(), c.expected.end());
        EXPECT_EQ(decode(c.bytes, pixels), want) << c.name << ": " << escaped(c.bytes);
        expect_same_when_split(c.bytes, pixels);
    }
}

TEST(DecoderMouse, SgrButtonsAreHeldFromPressToRelease) {
    expect_reports({
        {"left press, release", "\x1b[<0;10;5M\x1b[<0;10;5m", {press(10, 5, L), press(10, 5, 0)}},
        {"right", "\x1b[<2;3;4M\x1b[<2;3;4m", {press(3, 4, R), press(3, 4, 0)}},
        {"middle", "\x1b[<1;3;4M\x1b[<1;3;4m", {press(3, 4, M), press(3, 4, 0)}},
        {"release names its button", "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<2;1;1m\x1b[<0;1;1m",
         {press(1, 1, L), press(1, 1, L | R), press(1, 1, L), press(1, 1, 0)}},
        {"release naming no button releases all", "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<3;1;1m",
         {press(1, 1, L), press(1, 1, L | R), press(1, 1, 0)}},
        {"modifier bits keep the button", "\x1b[<4;1;1M\x1b[<8;1;1m\x1b[<18;1;1M\x1b[<51;2;2M",
         {press(1, 1, L), press(1, 1, 0), press(1, 1, R), move(2, 2, R)}},
        {"cells clamp to 1", "\x1b[<35;0;0M\x1b[<35;-4;-9M", {move(1, 1, 0), move(1, 1, 0)}},
        {"big cells pass", "\x1b[<35;300;200M", {move(300, 200, 0)}},
    });
}

// A motion report's button code neither presses nor releases: rxvt-unicode reports plain
// motion with the code of the last button pressed (32 after a left click, 34 after a right
// one), and a real drag names the button it holds.
TEST(DecoderMouse, MotionCodesNeverPressOrRelease) {
    expect_reports({
        {"32 after a left click", "\x1b[<0;1;1M\x1b[<0;1;1m\x1b[<32;2;1M\x1b[<32;3;1M",
         {press(1, 1, L), press(1, 1, 0), move(2, 1, 0), move(3, 1, 0)}},
        {"34 after a right click", "\x1b[<2;1;1M\x1b[<2;1;1m\x1b[<34;9;9M",
         {press(1, 1, R), press(1, 1, 0), move(9, 9, 0)}},
        {"32 and 34 with nothing ever pressed", "\x1b[<32;7;7M\x1b[<34;8;8M",
         {move(7, 7, 0), move(8, 8, 0)}},
        {"31 with nothing held", "\x1b[<31;5;5M", {press(5, 5, 0)}},
        {"drag: 32 with the left held", "\x1b[<0;1;1M\x1b[<32;2;1M\x1b[<32;3;1M\x1b[<0;3;1m",
         {press(1, 1, L), move(2, 1, L), move(3, 1, L), press(3, 1, 0)}},
        {"35 while held releases nothing", "\x1b[<2;1;1M\x1b[<35;80;25M\x1b[<2;80;25m",
         {press(1, 1, R), move(80, 25, R), press(80, 25, 0)}},
        {"right drag while the left is held", "\x1b[<0;1;1M\x1b[<2;1;1M\x1b[<32;2;2M\x1b[<0;2;2m\x1b[<34;3;3M",
         {press(1, 1, L), press(1, 1, L | R), move(2, 2, L | R), press(2, 2, R), move(3, 3, R)}},
        {"legacy 32 and 34 after clicks", legacy(0, 1, 1) + legacy(3, 1, 1) + legacy(32, 2, 1) +
                                              legacy(2, 2, 1) + legacy(3, 2, 1) + legacy(34, 3, 1),
         {press(1, 1, L), press(1, 1, 0), move(2, 1, 0), press(2, 1, R), press(2, 1, 0), move(3, 1, 0)}},
        {"legacy drag", legacy(0, 1, 1) + legacy(32, 2, 1) + legacy(3, 2, 1),
         {press(1, 1, L), move(2, 1, L), press(2, 1, 0)}},
    });
}

MouseExtra extra(int button, bool pressed, std::uint8_t modifiers, int x, int y) {
    return {button, pressed, modifiers, x, y, false};
}

// Every wheel and extra-button code, SGR and legacy, plain and with each modifier: an event of
// its own, never a left, right or middle button, and the buttons held stay as they were.
TEST(DecoderMouse, WheelAndExtraButtonsAreEventsOfTheirOwn) {
    for (int code : {64, 65, 66, 67, 128, 129, 130, 131}) {
        const int button = code < 128 ? code - 64 + 4 : code - 128 + 8;
        for (std::uint8_t mods : {0, 4, 8, 16, 28}) {
            const std::string c = std::to_string(code + mods);
            const std::string name = std::to_string(code) + " + " + std::to_string(mods);
            // SGR: after a left press, a press of it and its release ('m': none for the wheel).
            const std::string sgr = "\x1b[<0;1;1M\x1b[<" + c + ";2;3M\x1b[<" + c + ";2;3m";
            std::vector<InputEvent> want{press(1, 1, L), extra(button, true, mods, 2, 3)};
            if (button >= 8) want.push_back(extra(button, false, mods, 2, 3));
            EXPECT_EQ(decode(sgr), want) << "SGR " << name;
            expect_same_when_split(sgr);
            // Legacy: the press, then a release that names no button lets everything up.
            const std::string old = legacy(0, 1, 1) + legacy(code + mods, 4, 5) + legacy(3, 6, 7);
            want = {press(1, 1, L), extra(button, true, mods, 4, 5), press(6, 7, 0)};
            if (button >= 8) want.push_back(extra(button, false, 0, 6, 7));
            EXPECT_EQ(decode(old), want) << "legacy " << name;
            expect_same_when_split(old);
        }
    }
}

TEST(DecoderMouse, ExtraButtonsAreHeldUntilTheirRelease) {
    const std::vector<InputEvent> want{
        extra(8, true, 0, 1, 1), extra(11, true, 0, 1, 1), move(2, 2, 0),
        extra(8, false, 0, 2, 2), extra(4, true, 0, 2, 2), press(2, 2, 0), extra(11, false, 0, 2, 2)};
    // A motion report naming button 8 moves only; a second release of 8 gives nothing.
    EXPECT_EQ(decode("\x1b[<128;1;1M\x1b[<131;1;1M\x1b[<160;2;2M\x1b[<128;2;2m\x1b[<128;2;2m"
                     "\x1b[<64;2;2M\x1b[<3;2;2m"),
              want);
    // Pixel reports keep their pixels.
    EXPECT_EQ(decode("\x1b[<65;0;-3M", true),
              (std::vector<InputEvent>{MouseExtra{5, true, 0, 0, -3, true}}));
}

// Motion naming the wheel or an extra button moves with the buttons unchanged; codes that
// name no button (192 and up, past 255, negative) press nothing and harm nothing.
TEST(DecoderMouse, OtherCodesAreIgnoredWithoutHarm) {
    for (int code : {192, 195, 200, 216, 223, 256, 1024, 65536}) {
        const std::string c = std::to_string(code);
        const std::string bytes = "\x1b[<0;1;1M\x1b[<" + c + ";2;2M\x1b[<" + c + ";2;2m" +
                                  (code <= 223 ? legacy(code, 4, 4) : std::string()) +
                                  "\x1b[<0;3;3m";
        const std::vector<InputEvent> want{press(1, 1, L), press(3, 3, 0)};
        EXPECT_EQ(decode(bytes), want) << code;
        expect_same_when_split(bytes);
    }
    for (int code : {96, 99, 160, 163, 164}) {  // wheel and extra codes with the motion bit
        const std::string bytes = "\x1b[<0;1;1M\x1b[<" + std::to_string(code) + ";3;3M" + legacy(code, 5, 5);
        EXPECT_EQ(decode(bytes), (std::vector<InputEvent>{press(1, 1, L), move(3, 3, L), move(5, 5, L)}))
            << code;
    }
}

TEST(DecoderMouse, LegacyReports) {
    expect_reports({
        {"press, release clears all", legacy(0, 10, 5) + legacy(2, 10, 5) + legacy(3, 11, 5),
         {press(10, 5, L), press(10, 5, L | R), press(11, 5, 0)}},
        {"middle drag", legacy(1, 1, 1) + legacy(33, 2, 1), {press(1, 1, M), move(2, 1, M)}},
        {"motion without buttons", legacy(35, 40, 12), {move(40, 12, 0)}},
        {"farthest cell", legacy(35, 223, 223), {move(223, 223, 0)}},
        {"bytes below 33 clamp to 1",
         std::string("\x1b[M\x43\x20\x20") + std::string("\x1b[M\x43\x05") + '\0',
         {move(1, 1, 0), move(1, 1, 0)}},
    });
    // Legacy reports are cells even while SGR reports are pixels.
    expect_reports({{"cells", legacy(35, 5, 6), {move(5, 6, 0)}}}, true);
}

TEST(DecoderMouse, PixelReportsPassAsSent) {
    expect_reports(
        {
            {"press", "\x1b[<0;640;400M", {{640, 400, true, L, false}}},
            {"zero and negative", "\x1b[<0;1;1M\x1b[<32;0;-5M\x1b[<35;-1;0M",
             {{1, 1, true, L, false}, {0, -5, true, L, true}, {-1, 0, true, L, true}}},
        },
        true);
    // An absurdly long number saturates rather than overflowing.
    const std::string nines(100, '9');
    const auto events = decode("\x1b[<35;" + nines + ";-" + nines + "M", true);
    ASSERT_EQ(events.size(), 1u);
    const auto& m = std::get<MouseReport>(events[0]);
    EXPECT_GT(m.x, 1'000'000);
    EXPECT_LT(m.y, -1'000'000);
}

}  // namespace
