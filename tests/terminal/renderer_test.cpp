// The bytes a frame sends: changed cells only, clipped to the terminal, blink and cursor.
#include <gtest/gtest.h>

#include <algorithm>

#include "host/terminal/renderer.h"
#include "support/screen_model.h"

using host::terminal::ColourMode;
using host::terminal::Renderer;
using host::terminal::TerminalStrings;

namespace {

// An 80-column picture of video memory, each cell a character byte followed by its attribute byte.
// A test keeps one of these beside one Renderer and edits it between calls to render, so each
// string returned is the difference from what that Renderer last drew, and the order of the calls
// matters.
class Screen {
public:
    explicit Screen(std::uint8_t ch = 'x', std::uint8_t attr = 7) {
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            cells[i] = ch;
            cells[i + 1] = attr;
        }
    }
    // Columns and rows count from 1, as in the terminal's cursor addresses: (10, 5) gives ((5 - 1)
    // * 80 + 9) * 2 = 658. Nothing checks the range, and column 81 would land on the first cell of
    // the next row.
    void put(int col, int row, std::uint8_t ch, std::uint8_t attr) {
        const std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + (col - 1)) * 2);
        cells[at] = ch;
        cells[at + 1] = attr;
    }
    machine::Frame frame(bool cursor = false, int col = 1, int row = 1, std::uint8_t start = 6,
                         std::uint8_t end = 7) const {
        return machine::Frame{cells, cursor, col, row, nullptr, start, end};
    }
    std::array<std::uint8_t, machine::kVideoBytes> cells{};
};

// Counts bytes, so it gives a number of cells only for a one-byte glyph whose letter does not also
// occur in the escape sequences sent.
std::size_t count(const std::string& s, char c) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), c)); }

}  // namespace

TEST(Renderer, FirstFrameClearsAndDrawsEveryCell) {
    Renderer r(TerminalStrings::ansi(), ColourMode::kSixteen);
    Screen s;
    const std::string out = r.render(s.frame(), true);
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(out.rfind("\033[m\033[H\033[2J", 0), 0u);
    EXPECT_EQ(count(out, 'x'), 2000u);
    EXPECT_EQ(r.render(s.frame(), true), "") << "nothing changed, nothing sent";
}

TEST(Renderer, SmallChangeSendsOnlyThatCell) {
    Renderer r(TerminalStrings::ansi(), ColourMode::kSixteen);
    Screen s;
    r.render(s.frame(), true);
    s.put(10, 5, 'A', 7);
    // No colour is sent because attribute 7 is still in force from the first frame.
    EXPECT_EQ(r.render(s.frame(), true), "\033[5;10HA");
    // The next cell along needs no cursor motion, only its colour.
    s.put(11, 5, 'B', 0x0C);
    // Drawing A in column 10 left the terminal's cursor in column 11. Attribute 0x0C is bright red
    // on black, hence 91 and 40 after the reset.
    EXPECT_EQ(r.render(s.frame(), true), "\033[0;91;40mB");
    // Two cells apart: one motion each; the colour carries on.
    s.put(1, 25, 219, 0x0C);
    s.put(80, 1, 196, 0x0C);
    // Row 1 comes out before row 25 although it was put last: the output follows screen order, not
    // the order of the writes.
    EXPECT_EQ(r.render(s.frame(), true), "\033[1;80H\xE2\x94\x80\033[25;1H\xE2\x96\x88");
}

TEST(Renderer, SynchronizedOutputWrapsEachFrameThatSendsAnything) {
    Renderer r(TerminalStrings::ansi(), ColourMode::kSixteen);
    r.set_synchronized_output(true);
    Screen s;
    const std::string first = r.render(s.frame(), true);
    EXPECT_EQ(first.rfind("\033[?2026h\033[m\033[H\033[2J", 0), 0u);
    EXPECT_EQ(first.size() - first.rfind("\033[?2026l"), 8u) << "the end is the frame's last bytes";
    EXPECT_EQ(r.render(s.frame(), true), "") << "no frame, no wrapping";
    s.put(10, 5, 'A', 7);
    // The closing sequence must come after the cursor's motion and showing, so that these belong
    // to the same update.
    EXPECT_EQ(r.render(s.frame(true, 3, 24), true), "\033[?2026h\033[5;10HA\033[24;3H\033[?25h\033[?2026l");
}

TEST(Renderer, ClipsToASmallerTerminalAndSitsTopLeftInALargerOne) {
    Renderer r(TerminalStrings::ansi(), ColourMode::kSixteen);
    Screen s;
    r.resize(40, 10);
    const std::string small = r.render(s.frame(), true);
    // 40 columns by 10 rows is 400 cells.
    EXPECT_EQ(count(small, 'x'), 400u);
    EXPECT_EQ(small.find("\033[11;"), std::string::npos);
    s.put(50, 5, 'A', 7);
    s.put(5, 12, 'A', 7);
    EXPECT_EQ(r.render(s.frame(), true), "") << "cells outside the terminal are not sent";

    r.resize(132, 50);
    const std::string large = r.render(s.frame(), true);
    EXPECT_EQ(large.rfind("\033[m\033[H\033[2J", 0), 0u) << "a resize repaints in full";
    // The two A cells put while they were out of view now appear: 1,998 x and 2 A.
    EXPECT_EQ(count(large, 'x') + count(large, 'A'), 2000u);
    EXPECT_EQ(large.find(";81H"), std::string::npos);
}

TEST(Renderer, CursorShownOnlyWhenVisibleAndOnTheTerminal) {
    Renderer r(TerminalStrings::ansi(), ColourMode::kSixteen);
    Screen s;
    const std::string first = r.render(s.frame(false), true);
    EXPECT_EQ(first.substr(first.size() - 6), "\033[?25l");
    EXPECT_EQ(r.render(s.frame(true, 3, 24), true), "\033[24;3H\033[?25h");
    EXPECT_EQ(r.render(s.frame(true, 3, 24), true), "");
    // Drawing while the cursor shows hides it first and puts it back after.
    s.put(7, 7, 'A', 7);
    // The cursor goes back to column 4, where this frame puts it, not to column 3, where it was
    // before the drawing.
    EXPECT_EQ(r.render(s.frame(true, 4, 24), true), "\033[?25l\033[7;7HA\033[24;4H\033[?25h");
    EXPECT_EQ(r.render(s.frame(false, 4, 24), true), "\033[?25l");
    r.resize(40, 10);
    const std::string clipped = r.render(s.frame(true, 60, 20), true);
    EXPECT_EQ(clipped.find("\033[?25h"), std::string::npos) << "a cursor outside the terminal stays hidden";
}

TEST(Renderer, CursorShapedAsUnderlineOrBlockWhereTheTerminalCan) {
    Screen s;
    Renderer plain(TerminalStrings::ansi(), ColourMode::kSixteen);
    plain.render(s.frame(), true);
    EXPECT_EQ(plain.render(s.frame(true, 3, 24, 11, 12), true), "\033[24;3H\033[?25h") << "no shapes known";

    TerminalStrings shapes = TerminalStrings::ansi();
    shapes.use_decscusr();
    Renderer r(shapes, ColourMode::kSixteen);
    r.render(s.frame(), true);
    EXPECT_EQ(r.render(s.frame(true, 3, 24, 11, 12), true), "\033[24;3H\033[3 q\033[?25h");
    EXPECT_EQ(r.render(s.frame(true, 3, 24, 6, 7), true), "") << "another underline: nothing new";
    EXPECT_EQ(r.render(s.frame(true, 3, 24, 0, 13), true), "\033[1 q") << "a shape over the cell";
    EXPECT_EQ(r.render(s.frame(false, 3, 24, 0, 13), true), "\033[?25l");
    EXPECT_EQ(r.render(s.frame(true, 3, 24, 0, 13), true), "\033[?25h") << "the shape is still there";
    r.invalidate();  // frames were dropped, or a stop gave the terminal its own shape again
    EXPECT_NE(r.render(s.frame(true, 3, 24, 0, 13), true).find("\033[1 q"), std::string::npos);

    // Shapes learnt after the start, from the terminal's answers.
    plain.set_cursor_shapes(shapes);
    // The cursor already shows at this place, so the shape alone is missing.
    EXPECT_EQ(plain.render(s.frame(true, 3, 24, 11, 12), true), "\033[3 q");
}

// What the renderer takes from the modes the negotiation chose: xterm's cursor shapes only where
// its strings have none (terminfo's own stay), and synchronized output.
TEST(Renderer, TakesFromTheChosenModesWhatConcernsTheFrames) {
    TerminalStrings own = TerminalStrings::ansi();
    own.cursor_block = "\033[7 q";
    own.cursor_underline = "\033[8 q";
    own.cursor_reset = "\033[6 q";
    const struct {
        const char* name;
        TerminalStrings strings;
        host::terminal::TerminalModes modes;
        const char* underline;  // the frame with the cursor on the entry field's lines
    } rows[] = {
        {"nothing chosen", TerminalStrings::ansi(), {}, "\033[24;3H\033[?25h"},
        {"xterm's shapes, none of its own", TerminalStrings::ansi(), {.xterm_cursor_shapes = true},
         "\033[24;3H\033[3 q\033[?25h"},
        {"xterm's shapes, terminfo's own", own, {.xterm_cursor_shapes = true}, "\033[24;3H\033[8 q\033[?25h"},
        {"synchronized output", TerminalStrings::ansi(), {.synchronized_output = true},
         "\033[?2026h\033[24;3H\033[?25h\033[?2026l"},
    };
    for (const auto& row : rows) {
        Renderer r(row.strings, ColourMode::kSixteen);
        Screen s;
        r.render(s.frame(), true);
        r.apply(row.modes);
        EXPECT_EQ(r.render(s.frame(true, 3, 24, 11, 12), true), row.underline) << row.name;
    }
}

TEST(Renderer, BlinkingCellsToggleAlone) {
    Renderer r(TerminalStrings::ansi(), ColourMode::kSixteen);
    Screen s;
    s.put(20, 3, 'Z', 0x8C);
    EXPECT_EQ(count(r.render(s.frame(), true), 'Z'), 1u);
    EXPECT_TRUE(r.has_blinking_cells());
    // The second argument is the blink phase. Attribute 0x8C is 0x0C with the blink bit, and in
    // the off phase the cell is drawn as a space in its own colours.
    EXPECT_EQ(r.render(s.frame(), false), "\033[3;20H\033[0;91;40m ");
    EXPECT_EQ(r.render(s.frame(), true), "\033[3;20HZ");
    s.put(20, 3, 'Z', 0x0C);
    EXPECT_EQ(r.render(s.frame(), true), "") << "the blink bit alone changes nothing shown";
    EXPECT_FALSE(r.has_blinking_cells());
}

TEST(Renderer, MonochromeHidesBlackOnBlack) {
    Renderer r(TerminalStrings::ansi(), ColourMode::kMonochrome);
    Screen s(' ', 7);
    // Attribute 0x00 would show as readable text where colours are not sent, so the glyph itself
    // must be left out. 0x70, dark on light, becomes reverse video.
    s.put(1, 1, 'Q', 0x00);
    s.put(2, 1, 'R', 0x70);
    const std::string out = r.render(s.frame(), true);
    EXPECT_EQ(out.find('Q'), std::string::npos);
    EXPECT_NE(out.find("\033[0;7mR"), std::string::npos);
}

// A screen of five cells, in each way the terminal can take it: UTF-8; the line-drawing set
// of terminfo (its acsc may draw a name with another character); no such set at all.
TEST(Renderer, GlyphsInUtf8OrFromTheLineDrawingSetOrAsAscii) {
    TerminalStrings plain = TerminalStrings::ansi();
    TerminalStrings other_acsc = plain;
    // acsc is a list of pairs, the name and then the character to send: l is sent as L, q as Q and
    // k as K.
    other_acsc.acsc = "lLqQkK";  // only three names, drawn as other characters
    other_acsc.enacs = "<enacs>";
    TerminalStrings no_set = plain;
    // Without the sequences that enter and leave the set, its characters cannot be used, whatever
    // acsc says.
    no_set.smacs.clear();
    no_set.rmacs.clear();
    const std::string start = "\033[m\033[H\033[2J\033[1;1H\033[0;37;40m";
    const struct {
        const char* name;
        TerminalStrings strings;
        bool utf8;
        std::string want;
    } cases[] = {
        {"UTF-8", plain, true, start + "\u2554\u2550\u2557A\u00E9"},
        {"xterm's set", plain, false, start + "\033(0lqk\033(BAe"},
        {"another acsc", other_acsc, false,
         "\033[m\033[H\033[2J<enacs>\033[1;1H\033[0;37;40m\033(0LQK\033(BAe"},
        {"no set", no_set, false, start + "+=+Ae"},
    };
    Screen s(' ');
    // In code page 437 these are a double top left corner, a double horizontal line, a double top
    // right corner, A and e acute. The last is not in the line-drawing set, so without UTF-8 it
    // falls back to a plain e.
    const std::uint8_t row[] = {201, 205, 187, 'A', 130};
    for (int col = 1; col <= 5; ++col) s.put(col, 1, row[col - 1], 7);
    for (const auto& c : cases) {
        Renderer r(c.strings, ColourMode::kSixteen, c.utf8);
        // Clipping to five cells keeps the expected string down to this row.
        r.resize(5, 1);
        EXPECT_EQ(r.render(s.frame(), true), c.want + "\033[?25l") << c.name;
    }
    // A corner that acsc does not name is ASCII; the set is left before the frame ends.
    Renderer r(other_acsc, ColourMode::kSixteen, false);
    r.resize(5, 1);
    r.render(s.frame(), true);
    s.put(4, 1, 201, 7);
    s.put(5, 1, 188, 7);
    // 201 has the name l and is sent as L; 188 would need j, which this acsc lacks, so it becomes
    // a plus sign after the set is left.
    EXPECT_EQ(r.render(s.frame(), true), "\033[1;4H\033(0L\033(B+");
}

TEST(Renderer, ComparesOnlyTheRowsWrittenSinceTheLastFrame) {
    Renderer r(TerminalStrings::ansi(), ColourMode::kSixteen);
    Screen s;
    machine::RowCounters rows{};
    const auto frame = [&] {
        machine::Frame f = s.frame();
        f.row_changes = &rows;
        return f;
    };
    s.put(20, 3, 'Z', 0x8C);
    r.render(frame(), true);
    s.put(10, 5, 'A', 7);
    s.put(10, 6, 'B', 7);
    // Counters are indexed from 0, so index 4 is row 5. The B in row 6 is left uncounted on
    // purpose: its absence below shows that the row was not compared.
    rows[4] = 1;  // row 5 written; row 6's counter says it was not
    EXPECT_EQ(r.render(frame(), true), "\033[5;10HA");
    EXPECT_EQ(r.render(frame(), true), "");
    // A blink toggle still redraws the blinking row that nobody wrote.
    EXPECT_EQ(r.render(frame(), false), "\033[3;20H\033[0;91;40m ");
    rows[5] = 2;
    // The B written earlier is sent only now that its row's counter differs. The blink phase stays
    // off, so Z adds nothing.
    EXPECT_EQ(count(r.render(frame(), false), 'B'), 1u);
}

// Frames of a few changed cells, some blinking, through the phases, on a full terminal and on
// one that clips the screen inside a word of cells: after every frame the terminal (modelled
// by libvterm) shows what the video memory says, only the cells in view drawn.
TEST(Renderer, FramesOfAFewChangedCellsKeepTheTerminalExact) {
    for (const int cols : {80, 37}) {
        SCOPED_TRACE(cols);
        Renderer r(TerminalStrings::ansi(), ColourMode::kSixteen);
        r.resize(cols, 25);
        testing_support::ScreenModel model(cols, 25);
        Screen s('.');
        machine::RowCounters rows{};
        std::uint32_t seed = 12345;
        const auto next = [&seed](std::uint32_t n) {
            seed = seed * 1103515245U + 12345U;
            return (seed >> 16) % n;
        };
        for (int f = 0; f < 120; ++f) {
            const bool blink_visible = (f / 7) % 2 == 0;
            for (std::uint32_t k = 1 + next(6); k > 0; --k) {
                const int col = 1 + static_cast<int>(next(80));
                const int row = 1 + static_cast<int>(next(25));
                const auto attr = static_cast<std::uint8_t>((next(4) == 0 ? 0x80 : 0) | (1 + next(15)));
                s.put(col, row, static_cast<std::uint8_t>('a' + next(26)), attr);
                ++rows[static_cast<std::size_t>(row - 1)];
            }
            machine::Frame frame = s.frame();
            frame.row_changes = &rows;
            model.feed(r.render(frame, blink_visible));
            for (int row = 1; row <= 25; ++row) {
                for (int col = 1; col <= cols; ++col) {
                    const std::size_t at = static_cast<std::size_t>(((row - 1) * 80 + (col - 1)) * 2);
                    const bool blank = (s.cells[at + 1] & 0x80) != 0 && !blink_visible;
                    ASSERT_EQ(model.at(col, row), blank ? U' ' : char32_t{s.cells[at]})
                        << "frame " << f << ", cell " << col << "," << row << "\n" << model.dump();
                }
            }
        }
    }
}
