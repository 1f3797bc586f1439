// The screen and polling routines called one at a time on an attached headless machine:
// the highlight toggle, the message area, the range panel, the button latch, the cell mapping.
#include <gtest/gtest.h>

#include <vector>

#include "control/polling.h"
#include "control/shared_state.h"
#include "expected_screen.h"
#include "platform/console.h"
#include "platform/mouse_driver.h"
#include "screen/message.h"
#include "screen/mouse_picture.h"
#include "screen/title.h"
#include "support/attached_machine.h"

namespace screen_tests {
namespace {

using testing_support::AttachedMachine;

// The main screen drawn with the mouse cursor hidden, as at start-up.
struct MainScreen : AttachedMachine {
    // The segment and mode are globals that the drawing reads, so they are set before DramTitle.
    // The recorded calls are then dropped, leaving a test with only the mouse calls it causes
    // itself. The defaults are colour memory and the three-button picture.
    explicit MainScreen(std::uint16_t segment = 0xB800, std::uint8_t mode = 3) {
        mousetest::VRAMseg = segment;
        mousetest::Mode = mode;
        mousetest::DramTitle();
        clear_calls();
    }
};

TEST(SHOWTITAL, PausesAboutTwoAndAHalfSecondsAndLeavesTheCursorBelowTheBox) {
    AttachedMachine m;
    mousetest::VRAMseg = 0xB800;
    // The pause is measured on the host's clock, the same one that schedules its input events.
    const std::uint64_t start_us = m.host().now_us();
    mousetest::SHOWTITAL();
    const std::uint64_t took_us = m.host().now_us() - start_us;
    EXPECT_GE(took_us, 2'560'000u);
    EXPECT_LT(took_us, 2'600'000u);
    EXPECT_EQ(mousetest::wherex(), 1);
    EXPECT_EQ(mousetest::wherey(), 18);
    EXPECT_EQ(mousetest::current_attribute(), 7);
}

TEST(DramTitle, ARedrawGivesTheSameScreenWithoutHighlightOrFilledArea) {
    MainScreen m;
    const Bytes first = m.bytes();
    EXPECT_EQ(mousetest::current_attribute(), 7);
    // Everything a redraw has to undo is set up first: a highlighted box, filled left and middle
    // areas, and a text colour other than 7.
    mousetest::Entry = 3;
    mousetest::MaskSelect();
    mousetest::DispKey(1, 1);
    mousetest::DispKey(3, 4);
    mousetest::textcolor(12);
    mousetest::DramTitle();
    EXPECT_EQ(DiffCells(first, m.bytes()), "");
    EXPECT_EQ(mousetest::current_attribute(), 7);
}

TEST(MaskSelect, InvertsTheAttributesOfExactlyItsBoxAndASecondCallRestoresEveryByte) {
    // 0xB800 is the colour text segment and 0xB000 the monochrome one; the routine must write to
    // whichever VRAMseg names.
    for (const std::uint16_t segment : {0xB800, 0xB000}) {
        MainScreen m(segment);
        // A blinking cell inside box 0 shows that bit 7 is kept.
        mousetest::pokeb(segment, AttrOffset(10, 3), 0x8C);
        for (std::uint8_t e = 0; e < 12; ++e) {
            SCOPED_TRACE(testing::Message() << "segment " << segment << " entry " << int(e));
            const int x = e < 6 ? 2 : 28, y = 2 + 3 * (e % 6);
            const Bytes before = m.bytes();
            // A cursor position and colour that the drawing does not leave behind, so that the
            // checks below notice if MaskSelect changes either.
            mousetest::gotoxy(5, 5);
            mousetest::textcolor(12);
            const int colour = mousetest::current_attribute();
            mousetest::Entry = e;
            m.clear_calls();

            mousetest::MaskSelect();
            Bytes expected = before;
            // XOR with 0x7F flips the low seven bits and keeps the blink bit: 7 becomes 0x78, and
            // the blinking 0x8C becomes 0xF3. Characters are untouched, and a second XOR gives
            // back the old value.
            for (int row = y; row <= y + 2; ++row)
                for (int col = x; col <= x + 24; ++col) expected[AttrOffset(col, row)] ^= 0x7F;
            EXPECT_EQ(DiffCells(expected, m.bytes()), "");
            // One hide (AX 2) and one show (AX 1) surround the whole box, not each cell.
            EXPECT_EQ(m.mouse_calls(), (std::vector<int>{2, 1}));
            EXPECT_EQ(mousetest::wherex(), 5);
            EXPECT_EQ(mousetest::wherey(), 5);
            EXPECT_EQ(mousetest::current_attribute(), colour);

            mousetest::MaskSelect();
            EXPECT_EQ(m.bytes(), before);
        }
    }
}

TEST(MaskSelect, LightsBorderAndLabelCellsInTheirHighlightColours) {
    // Each value is the normal attribute XOR 0x7F. The colour border 3 gives 0x7C, while the
    // monochrome border and both labels are 7 and give 0x78.
    struct {
        std::uint16_t segment;
        std::uint8_t border, label;
    } const cases[] = {{0xB800, 0x7C, 0x78}, {0xB000, 0x78, 0x78}};
    for (const auto& c : cases) {
        MainScreen m(c.segment);
        mousetest::Entry = 9;
        mousetest::MaskSelect();
        EXPECT_EQ(m.attr(28, 11), c.border) << c.segment;
        EXPECT_EQ(m.attr(35, 12), c.label) << c.segment;
    }
}

// The mouse cursor stands in the message area while it is cleared.
TEST(ClrMessage, BlanksColumnsThreeToFiftyThreeWritesTheHintAndLeavesTheRestAlone) {
    for (const std::uint16_t segment : {0xB800, 0xB000}) {
        SCOPED_TRACE(segment);
        AttachedMachine m;
        mousetest::VRAMseg = segment;
        // Every cell starts as an 'x' in 0x1E, so a write outside the message area shows up, as
        // does a cell inside it that was missed.
        for (int offset = 0; offset < 4000; offset += 2) {
            mousetest::pokeb(segment, static_cast<std::uint16_t>(offset), 'x');
            mousetest::pokeb(segment, static_cast<std::uint16_t>(offset + 1), 0x1E);
        }
        mousetest::Show_Mouse();
        mousetest::Set_XY(20 * 8, 22 * 8);  // column 21, row 23
        // Drops the show and move calls made for the setup, so that only ClrMessage's own hide and
        // show remain.
        m.clear_calls();

        mousetest::ClrMessage();
        ExpectedScreen expected(segment == 0xB000);
        expected.fill(1, 80, 1, 25, 'x', {0x1E, 0x1E});
        expected.fill(3, 53, 21, 24, ' ', {15, 15});
        expected.text(3, 24, "Press 'Q' key to QUIT", {11, 7});
        // Drawn after the blanking, since the cursor is shown again over the cleared cell: its
        // attribute 15 turns into 0x70.
        expected.mouse_cursor(21, 23);
        EXPECT_EQ(DiffCells(expected.bytes(), m.bytes()), "");
        EXPECT_EQ(m.mouse_calls(), (std::vector<int>{2, 1}));
        EXPECT_EQ(mousetest::current_attribute(), 7);
        // The hint starts at column 3 and has 21 characters, which leaves the text cursor at 3 +
        // 21 = 24.
        EXPECT_EQ(mousetest::wherex(), 24);
        EXPECT_EQ(mousetest::wherey(), 24);
        EXPECT_TRUE(m.bracket_faults().empty());
    }
}

// The first four values go into the range globals as they stand; the want values are what the
// globals and the driver must hold afterwards.
struct RangeCase {
    std::int16_t rx1, rx2, ry1, ry2;
    std::int16_t want_x1, want_x2, want_y1, want_y2;
    const char* row8;
    const char* row9;
};

// The mouse cursor stands on the range panel while it is rewritten.
TEST(SetXY, OrdersEachRangeSignedAppliesItAndShowsIt) {
    // The case of -8 and 8 needs a signed comparison: read as unsigned, -8 would be 65528 and the
    // pair would be swapped. The other two cases have both ranges reversed.
    const RangeCase cases[] = {
        {500, 100, 150, 20, 100, 500, 20, 150, "X  100  TO  500", "Y   20  TO  150"},
        {-8, 8, 0, 192, -8, 8, 0, 192, "X   -8  TO    8", "Y    0  TO  192"},
        {632, 0, 192, 0, 0, 632, 0, 192, "X    0  TO  632", "Y    0  TO  192"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row8);
        MainScreen m;
        mousetest::Show_Mouse();
        mousetest::Set_XY(64 * 8, 7 * 8);  // column 65, row 8
        m.clear_calls();
        mousetest::RX1 = c.rx1;
        mousetest::RX2 = c.rx2;
        mousetest::RY1 = c.ry1;
        mousetest::RY2 = c.ry2;

        mousetest::SetXY();
        EXPECT_EQ(mousetest::RX1, c.want_x1);
        EXPECT_EQ(mousetest::RX2, c.want_x2);
        EXPECT_EQ(mousetest::RY1, c.want_y1);
        EXPECT_EQ(mousetest::RY2, c.want_y2);
        const auto& trace = m.host().trace();
        // Both ranges are applied between the hide and the show. This is an assertion because the
        // checks below index the trace by this order.
        ASSERT_EQ(m.mouse_calls(), (std::vector<int>{2, 7, 8, 1}));
        // The registers are unsigned 16-bit values, so -8 arrives as 0xFFF8 and has to be cast
        // back before comparing.
        EXPECT_EQ(static_cast<std::int16_t>(trace[1].in.cx), c.want_x1);
        EXPECT_EQ(static_cast<std::int16_t>(trace[1].in.dx), c.want_x2);
        EXPECT_EQ(static_cast<std::int16_t>(trace[2].in.cx), c.want_y1);
        EXPECT_EQ(static_cast<std::int16_t>(trace[2].in.dx), c.want_y2);
        EXPECT_EQ(m.text(60, 8, 15), c.row8);
        EXPECT_EQ(m.text(60, 9, 15), c.row9);
        EXPECT_EQ(m.attr(60, 8), 7);
        EXPECT_EQ(mousetest::current_attribute(), 7);
        EXPECT_TRUE(m.bracket_faults().empty());
    }
}

// Which button areas a run of writes touched, in order (Mode 3 columns), and what it wrote.
std::vector<int> AreasWritten(const AttachedMachine& m, std::vector<std::uint8_t>* chars) {
    std::vector<int> areas;
    for (const int offset : m.writes()) {
        // Odd offsets are attribute bytes; skipping them counts each written cell once.
        if (offset % 2) continue;
        // Offset 2516 leaves 116 within its row of 160 bytes, and 116 / 2 + 1 is column 59, in the
        // left area.
        const int col = offset % 160 / 2 + 1;
        const int area = col <= 63 ? 1 : col >= 71 ? 2 : 3;
        // A run of writes to one area gives a single entry, but returning to an area later adds it
        // again, so repeated or reordered drawing is noticed.
        if (areas.empty() || areas.back() != area) areas.push_back(area);
        // Reads what the screen holds now, not what was written at the time, so it has to be
        // called before anything else draws there.
        chars->push_back(m.bytes()[static_cast<std::size_t>(offset)]);
    }
    return areas;
}

// mkey holds the new button bits and okey those of the previous poll, with 1 for left, 2 for right
// and 4 for middle; count is the latch for a left press.
struct KeyCase {
    const char* name;
    std::int16_t mkey, okey, count;
    std::vector<int> areas;  // the DispKey calls, by button, in order
    std::uint8_t fill;       // what they wrote: 219 or a space
    std::int16_t count_after;
};

TEST(ShowKEY, CallsDispKeyForEachChangedButtonInOrderAndLatchesOnlyAFreshLeftPress) {
    // Only bits that differ between mkey and okey cause drawing: 3 against 0 draws areas 1 and 2,
    // while 1 against 1 draws nothing. The latch goes to 1 on a left press and is left as it was
    // by a release or by the right button.
    const KeyCase cases[] = {
        {"left press", 1, 0, 0, {1}, 219, 1},
        {"left and right between two polls", 3, 0, 0, {1, 2}, 219, 1},
        {"all three", 7, 0, 0, {1, 2, 3}, 219, 1},
        {"right press does not latch", 2, 0, 0, {2}, 219, 0},
        {"left release keeps the latch", 0, 1, 1, {1}, ' ', 1},
        {"left release does not latch", 0, 1, 0, {1}, ' ', 0},
        {"second left press while latched", 1, 0, 1, {1}, 219, 1},
        {"left held, nothing changed", 1, 1, 0, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainScreen m;
        // Without this the drawing of the main screen would be counted among the writes.
        m.clear_writes();
        mousetest::MKEY = c.mkey;
        mousetest::OKEY = c.okey;
        mousetest::Count = c.count;

        mousetest::ShowKEY();
        std::vector<std::uint8_t> chars;
        EXPECT_EQ(AreasWritten(m, &chars), c.areas);
        for (const auto ch : chars) EXPECT_EQ(ch, c.fill);
        EXPECT_EQ(chars.size(), c.areas.size() * 20);  // 5 columns x 4 rows each
        // Each area gets its own hide and show, and an unchanged mask makes no driver call at all.
        EXPECT_EQ(m.mouse_calls().size(), c.areas.size() * 2);
        EXPECT_EQ(mousetest::Count, c.count_after);
        // The new mask becomes the old one, so a button that stays down is not drawn again at the
        // next poll.
        EXPECT_EQ(mousetest::OKEY, c.mkey);
    }
}

// Both buttons go down between two polls; the driver reports them in one mask.
TEST(ShowKEY, LeftAndRightPressedTogetherReachItThroughTheDriver) {
    MainScreen m;
    // The event is due at the current time, so the next poll already sees it. Mask 3 is left (1)
    // plus right (2).
    m.host().cell_at(m.host().now_us(), 45, 22, 3);
    mousetest::Get_Mouse();
    m.clear_writes();
    mousetest::ShowKEY();
    std::vector<std::uint8_t> chars;
    EXPECT_EQ(AreasWritten(m, &chars), (std::vector<int>{1, 2}));
    EXPECT_EQ(mousetest::MKEY, 3);
    EXPECT_EQ(mousetest::Count, 1);
}

TEST(DispKey, MiddleUnderTwoButtonsWritesNothingButStillBracketsAndSetsColourSeven) {
    MainScreen m(0xB800, 2);
    m.clear_writes();
    // Colour 12 beforehand shows that DispKey itself sets 7, even on the path that draws nothing.
    mousetest::textcolor(12);
    mousetest::DispKey(3, 4);
    EXPECT_TRUE(m.writes().empty());
    EXPECT_EQ(m.mouse_calls(), (std::vector<int>{2, 1}));
    EXPECT_EQ(mousetest::current_attribute(), 7);
}

TEST(RDMouse, MapsThePositionToItsCellWithSignedDivision) {
    // A cell is the position divided by 8, plus 1: 312 gives 40 and -16 gives -1. With unsigned
    // arithmetic -8 would become 65528 / 8 + 1 = 8192 instead of 0.
    struct {
        std::int16_t x, y, cx, cy;
    } const cases[] = {{0, 0, 1, 1}, {632, 192, 80, 25}, {312, 88, 40, 12}, {-8, -16, 0, -1}};
    AttachedMachine m;
    // The ranges are widened below zero first, because the driver keeps the pointer within them
    // and the negative case would otherwise never be reported.
    mousetest::Set_X_Range(-16, 632);
    mousetest::Set_Y_Range(-16, 192);
    for (const auto& c : cases) {
        mousetest::Set_XY(c.x, c.y);
        mousetest::RDMouse();
        EXPECT_EQ(mousetest::X, c.x);
        EXPECT_EQ(mousetest::Y, c.y);
        EXPECT_EQ(mousetest::CX, c.cx) << c.x;
        EXPECT_EQ(mousetest::CY, c.cy) << c.y;
    }
}

}  // namespace
}  // namespace screen_tests
