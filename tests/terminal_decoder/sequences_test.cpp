// Terminal answers, the lone ESC and its timeout, and broken input: answers become events or
// are dropped whole, and whatever follows a broken sequence still comes out.
#include <gtest/gtest.h>

#include <string>

#include "decode_helpers.h"

namespace {

using decoder_test::decode;
using decoder_test::escaped;
using decoder_test::expect_same_when_split;
using decoder_test::keys;
using host::terminal::DeviceAttributes;
using host::terminal::InputDecoder;
using host::terminal::InputEvent;
using host::terminal::Keystroke;
using host::terminal::ModeReport;
using host::terminal::MouseReport;

constexpr std::uint64_t kTimeout = 50'000;  // the ESC timeout as promised, written out
constexpr std::uint16_t kEscape = 0x011B, kEnter = 0x1C0D, kKeyX = 0x2D78;

struct SequenceCase {
    std::string bytes;
    std::vector<InputEvent> expected;
};

void expect_events(const std::vector<SequenceCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.bytes), c.expected) << escaped(c.bytes);
        expect_same_when_split(c.bytes);
    }
}

TEST(DecoderAnswers, QueryAnswersBecomeEvents) {
    expect_events({
        {"\x1b[?1003;1$y", {ModeReport{1003, 1}}},
        {"\x1b[?1016;0$y\x1b[?1006;2$y", {ModeReport{1016, 0}, ModeReport{1006, 2}}},
        {"\x1b[?1000;4$y", {ModeReport{1000, 4}}},
        {"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29c", {DeviceAttributes{}}},
        {"\x1b[?1;2c", {DeviceAttributes{}}},
        {"\x1b[?6c", {DeviceAttributes{}}},
    });
}

TEST(DecoderAnswers, OtherAnswersAreDroppedWhole) {
    for (const std::string answer : {
             "\x1b[12;40R",                        // cursor position report
             "\x1b[1;1R",                          // ... row 1 column 1: not a modifier
             "\x1b[1;40R",                         // ... row 1 beyond any modifier
             "\x1b[I", "\x1b[O",                   // focus in, out
             "\x1b]11;rgb:0000/0000/0000\x07",     // OSC ended by BEL
             "\x1b]10;rgb:ffff/ffff/ffff\x1b\\",   // ... by ST
             "\x1bP1$r0m\x1b\\",                   // DCS
             "\x1bP>|xterm(390)\x1b\\",
             "\x1b[>41;390;0c",                    // secondary attributes
             "\x1b[4;2$y",                         // DECRQM of an ANSI mode
             "\x1b[?0u",                           // keyboard protocol answer
             "\x1b[200~",                          // unknown key numbers
             "\x1b[99;5~",
         }) {
        const std::string bytes = answer + "x";
        EXPECT_EQ(decode(bytes), keys({kKeyX})) << escaped(bytes);
        expect_same_when_split(bytes);
    }
    // CSI 1 ; modifier R is F3 with that modifier, not a position report (see the decoder).
    expect_events({
        {"\x1b[1;5R", keys({0x6000})},
        {"\x1b[1;2R", keys({0x5600})},
        {"\x1b[R", keys({0x3D00})},
    });
}

TEST(DecoderEscape, LoneEscIsTheEscapeKeyAtTheTimeout) {
    InputDecoder d;
    std::vector<InputEvent> out;
    EXPECT_EQ(d.deadline_us(), std::nullopt);
    d.feed("a\x1b", 1000, out);
    EXPECT_EQ(out, keys({0x1E61}));
    EXPECT_EQ(d.deadline_us(), 1000 + kTimeout);
    d.expire(1000 + kTimeout - 1, out);
    EXPECT_EQ(out, keys({0x1E61}));
    d.expire(1000 + kTimeout, out);
    EXPECT_EQ(out, keys({0x1E61, kEscape}));
    EXPECT_EQ(d.deadline_us(), std::nullopt);
    d.expire(1000 + 10 * kTimeout, out);
    EXPECT_EQ(out, keys({0x1E61, kEscape}));
}

// What follows an ESC continues it unless a read found the input empty the timeout after it;
// bytes read later than that, with no empty read between, were waiting and continue it too.
TEST(DecoderEscape, WhatFollowsEscDependsOnWhetherTheInputStayedQuiet) {
    struct {
        const char* second;
        std::uint64_t after_us;
        bool empty_read_before;  // a read found nothing at after_us, just before the second part
        std::vector<InputEvent> expected;
    } cases[] = {
        {"a", kTimeout - 1, true, keys({0x1E00})},                 // Alt+A
        {"a", kTimeout, true, keys({kEscape, 0x1E61})},            // quiet: Escape, then a
        {"a", 10 * kTimeout, false, keys({0x1E00})},               // late, but it was waiting
        {"[A", kTimeout - 1, true, keys({0x4800})},                // a key sequence split after its ESC
        {"[<0;5;6M", 10'000, false, {MouseReport{5, 6, false, 1, false}}},
        {"\x1b[<0;5;6M", 1, false, {Keystroke{kEscape}, MouseReport{5, 6, false, 1, false}}},
        {"\x1b", 1, false, keys({kEscape})},                      // the second ESC waits in turn
    };
    for (const auto& c : cases) {
        InputDecoder d;
        std::vector<InputEvent> out;
        d.feed("\x1b", 5000, out);
        if (c.empty_read_before) d.expire(5000 + c.after_us, out);
        d.feed(c.second, 5000 + c.after_us, out);
        EXPECT_EQ(out, c.expected) << escaped(c.second) << " after " << c.after_us;
    }
}

// A mouse report cut anywhere, its second part read long after the first (a stalled program,
// or a terminal that wrote it in two pieces) but before any read found the input empty: one
// report, no keys. With an empty read past the timeout between the parts, the first part was
// typed: keys, as a person's Alt+[ is.
TEST(DecoderEscape, AReportSplitAcrossAStallIsOneReport) {
    const struct {
        const char* bytes;
        MouseReport report;
    } reports[] = {
        {"\x1b[<35;12;7M", MouseReport{12, 7, false, 0, true}},
        {"\x1b[<0;5;6m", MouseReport{5, 6, false, 0, false}},
        {"\x1b[M\x20\x25\x26", MouseReport{5, 6, false, 1, false}},
    };
    for (const auto& r : reports) {
        const std::string bytes = r.bytes;
        for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
            SCOPED_TRACE(escaped(bytes) + " cut at " + std::to_string(cut));
            InputDecoder d;
            std::vector<InputEvent> out;
            d.feed(bytes.substr(0, cut), 1000, out);
            EXPECT_EQ(out, std::vector<InputEvent>{});
            d.feed(bytes.substr(cut), 1000 + 20 * kTimeout, out);
            EXPECT_EQ(out, std::vector<InputEvent>{r.report});

            InputDecoder quiet;
            out.clear();
            quiet.feed(bytes.substr(0, cut), 1000, out);
            quiet.expire(1000 + kTimeout, out);
            ASSERT_FALSE(out.empty());
            const InputEvent first = Keystroke{static_cast<std::uint16_t>(cut == 1 ? kEscape : 0x1A00)};
            EXPECT_EQ(out[0], first);  // Escape, or Alt+[
            for (const InputEvent& e : out) EXPECT_FALSE(std::holds_alternative<MouseReport>(e));
        }
    }
}

TEST(DecoderEscape, EscFollowedAtOnceByAReportGivesBoth) {
    const MouseReport left{5, 6, false, 1, false};
    expect_events({
        {"\x1b\x1b[<0;5;6M", {Keystroke{kEscape}, left}},
        {"\x1b\x1b[M\x20\x25\x26", {Keystroke{kEscape}, left}},
        {"\x1b\x1b[A", keys({kEscape, 0x4800})},
        {"\x1b\x1b\x1b" "a", keys({kEscape, kEscape, 0x1E00})},
    });
}

TEST(DecoderEscape, UnfinishedSequencesAreTypedKeysAtTheTimeout) {
    constexpr std::uint16_t kKeyQ = 0x1071;
    const std::string digits(300, '1');
    const struct {
        std::string bytes;
        std::vector<InputEvent> typed;  // what the unfinished bytes were, once nothing followed
    } cases[] = {
        {"\x1b[", keys({0x1A00})},                          // Alt+[
        {"\x1bO", keys({0x1800})},                          // Alt+Shift+O
        {"\x1b]", keys({0x1B00})},                          // Alt+]
        {"\x1bP", keys({0x1900})},                          // Alt+Shift+P
        {"\x1b[M", keys({0x1A00, 0x324D})},                 // Alt+[, Shift+M
        {"\x1b[M!", keys({0x1A00, 0x324D, 0x0221})},        // ... and one key more
        {"\x1b[1;5", keys({0x1A00, 0x0231, 0x273B, 0x0635})},
        {"\x1b[[", keys({0x1A00, 0x1A5B})},
        {"\x1bO1;", keys({0x1800, 0x0231, 0x273B})},
        {"\x1b]5", {}},                                     // unterminated strings: dropped
        {"\x1bP1$r", {}},
        {"\x1b]11;rgb:00\x1b", keys({kEscape})},            // ... the ESC in one was typed
        {"\x1b[" + digits, {}},                             // an overlong sequence: dropped
        {"\xe2\x94", {}},                                   // a character cut short
    };
    for (const auto& c : cases) {
        std::vector<InputEvent> want = c.typed;
        want.push_back(Keystroke{kKeyQ});
        // The timeout runs from the last byte, whether expire() or the next bytes find it.
        InputDecoder d;
        std::vector<InputEvent> out;
        d.feed(c.bytes.substr(0, 1), 1000, out);
        d.feed(c.bytes.substr(1), 30'000, out);
        ASSERT_EQ(d.deadline_us(), 30'000 + kTimeout) << escaped(c.bytes);
        d.expire(30'000 + kTimeout - 1, out);
        EXPECT_EQ(out, std::vector<InputEvent>{}) << escaped(c.bytes);
        d.expire(30'000 + kTimeout, out);
        EXPECT_EQ(d.deadline_us(), std::nullopt) << escaped(c.bytes);
        d.feed("q", 30'000 + kTimeout, out);
        EXPECT_EQ(out, want) << escaped(c.bytes);

        // Without an empty read between them, q read late continues the bytes, as if both had
        // come in one read.
        InputDecoder late, together;
        out.clear();
        late.feed(c.bytes, 0, out);
        late.feed("q", 10 * kTimeout, out);
        std::vector<InputEvent> joined;
        together.feed(c.bytes + "q", 0, joined);
        EXPECT_EQ(out, joined) << escaped(c.bytes) << " then q late";
    }
    // ESC then an intermediate byte is an Alt key at once: nothing waits.
    EXPECT_EQ(decode("\x1b(q"), keys({0x8000, kKeyQ}));
}

TEST(DecoderMalformed, FollowingInputIsKept) {
    const std::string digits(300, '1');
    const struct {
        std::string bytes;
        std::vector<InputEvent> before;  // what the broken part itself gives
    } cases[] = {
        {"\x1b[<0;1M", {}},                 // SGR report with two numbers
        {"\x1b[<0;1;1;1M", {}},             // ... with four
        {"\x1b[<0;1;1", {}},                // cut short
        {"\x1b[<0;1:2;1M", {}},             // sub-parameters
        {"\x1b[<0;1-2;1M", {}},             // a sign in the middle of a number
        {"\x1b[1;5", {}},
        {"\x1b[?1003;1$", {}},
        {"\x1b[", {}},
        {"\x1b[5;3;1;2A", {}},              // too many parameters for a key
        {"\x1b[2A", {}},
        {"\x1b]11;rgb:00", {}},             // OSC cut short
        {"\x1bP1$r", {}},                   // DCS cut short
        {"\x1b[" + digits + "A", {}},       // overlong, dropped up to its final byte
        {"\x1b[" + digits, {}},
        {"\x1bO" + digits + "A", {}},
        {"\x1b[<0;1;1\x1b[A", keys({0x4800})},  // a report cut short by a key
        {"\x1b]0;title\x1b[B", keys({0x5000})},  // a string cut short by a key
        {"\x1b[[", {}},
        {"\x1b[M\x10\x30\x30", {}},         // legacy report with a button byte below 32
        {"\xc3", {}},
    };
    for (const auto& c : cases) {
        for (const char* next : {"\r", "\x1b[C"}) {
            const std::string bytes = c.bytes + next;
            auto want = c.before;
            want.push_back(Keystroke{next[0] == '\r' ? kEnter : std::uint16_t{0x4D00}});
            EXPECT_EQ(decode(bytes), want) << escaped(bytes);
            expect_same_when_split(bytes);
        }
    }
}

TEST(DecoderMalformed, StringsEndOnAnyControlSoTypingIsNotSwallowed) {
    // Alt+] then a digit looks like the start of an OSC string; the first control byte ends it.
    expect_events({{"\x1b]1abc\rx", keys({kEnter, kKeyX})}});
    InputDecoder d;
    std::vector<InputEvent> out;
    d.feed("\x1b]1abc\x1b", 0, out);
    d.expire(kTimeout, out);  // the user's Escape, not the start of ST
    d.feed("x", kTimeout, out);
    EXPECT_EQ(out, keys({kEscape, kKeyX}));
}

}  // namespace
