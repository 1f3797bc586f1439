// mousetest in a real xterm with a real pointer: Xvfb, xterm and xdotool's XTEST events, so
// the mouse reports, the DECRQM answers and the SGR-pixel coordinates are xterm's own.
// mousetest runs directly under xterm: a multiplexer in between (tmux inside the xterm, read
// with capture-pane) would answer the mode queries itself and pass on cell reports only, so
// the pixel path would never run. A shell wrapper records the exit status, the tty settings
// and xterm's modes afterwards; the screen is read from xterm itself through its
// print-immediate dump (text and colours), bound to a key the program never sees.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "xterm_session.h"

namespace {

using e2e::Screen;
using e2e::XtermSession;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string panel(int x, int y) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "X  %3d  Y  %3d", x, y);
    return buf;
}

// The position panel (row 13 from column 61) reads x, y and the mouse cursor is drawn in the
// cell (col, row) and nowhere else.
auto at_cell(int col, int row) {
    return [=](const Screen& s) {
        auto lit = s.lit_cells();
        return s.text(61, 13, 14) == panel((col - 1) * 8, (row - 1) * 8) && lit.size() == 1 &&
               lit[0] == std::make_pair(col, row);
    };
}

class Xterm : public ::testing::Test {
protected:
    explicit Xterm(int cols = 80, int rows = 25) : cols_(cols), rows_(rows) {}

    void SetUp() override {
        if (std::string missing = XtermSession::missing_tools(); !missing.empty()) {
            if (std::getenv("MOUSETEST_E2E_REQUIRED")) FAIL() << "missing " << missing;
            GTEST_SKIP() << "xterm tests need " << missing << " (Debian: xvfb xterm xdotool xfonts-base)";
        }
        ASSERT_EQ(xt_.start(quoted(MOUSETEST_BINARY), cols_, rows_), "");
        // The main loop is polling once the position panel shows a position.
        static const std::regex kPanel("X  [ 0-9]{3}  Y  [ 0-9]{3}");
        ASSERT_TRUE(xt_.wait_for([](const Screen& s) { return std::regex_match(s.text(61, 13, 14), kPanel); },
                                 &screen_, std::chrono::seconds(30)))
            << screen_.dump();
    }

    void expect_cell(int col, int row) {
        EXPECT_TRUE(xt_.wait_for(at_cell(col, row), &screen_))
            << "pointer on column " << col << " row " << row << "\n" << screen_.dump();
    }

    void expect_area(int first_col, int last_col, const std::string& fill) {
        auto filled = [&](const Screen& s) {
            for (int row = 16; row <= 19; ++row) {
                for (int col = first_col; col <= last_col; ++col) {
                    if (s.text(col, row, 1) != fill) return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(xt_.wait_for(filled, &screen_))
            << "columns " << first_col << "-" << last_col << " should hold \"" << fill << "\"\n" << screen_.dump();
    }

    int cols_, rows_;
    XtermSession xt_;
    Screen screen_;
};

TEST_F(Xterm, PositionPanelAndCursorFollowThePointer) {
    for (auto [col, row] : {std::pair{10, 5}, {40, 12}, {75, 23}, {1, 1}, {80, 25}, {27, 20}}) {
        xt_.move_to_cell(col, row);
        expect_cell(col, row);
    }
}

// xterm confirms SGR-pixel reports, so mousetest turns them on; the first and the last pixel
// of a cell then both land on that cell (xterm counts pixels from 1 inside its border).
TEST_F(Xterm, PixelReportsLandOnTheCellUnderThePointer) {
    EXPECT_TRUE(xt_.output_log().find("\x1b[?1016h") != std::string::npos) << "SGR-pixel reports not turned on";
    const int w = xt_.cell_width(), h = xt_.cell_height();
    for (auto [col, row] : {std::pair{12, 7}, {13, 8}, {79, 24}, {2, 2}}) {
        xt_.move_to_pixel((col - 1) * w, (row - 1) * h);
        expect_cell(col, row);
        xt_.move_to_pixel(col * w - 1, row * h - 1);
        expect_cell(col, row);
    }
}

// In a larger xterm the screen sits at the top left; xterm does not clamp pixel reports, so a
// pointer beyond the screen must hold the cursor on its last column or row.
class LargerXterm : public Xterm {
protected:
    LargerXterm() : Xterm(100, 32) {}
};

TEST_F(LargerXterm, PointerBeyondTheScreenStopsAtItsEdge) {
    const struct {
        int col, row, at_col, at_row;
    } moves[] = {{40, 12, 40, 12}, {95, 10, 80, 10}, {30, 31, 30, 25}, {100, 32, 80, 25}};
    for (const auto& m : moves) {
        xt_.move_to_cell(m.col, m.row);
        expect_cell(m.at_col, m.at_row);
    }
}

TEST_F(Xterm, BothButtonsFillTheirAreasTogether) {
    xt_.move_to_cell(66, 4);  // the title block: no menu entry
    xt_.button_down(1);
    xt_.button_down(3);
    expect_area(59, 63, "█");
    expect_area(71, 75, "█");
    expect_area(65, 69, " ");
    xt_.button_up(1);
    expect_area(59, 63, " ");
    expect_area(71, 75, "█");
    xt_.button_up(3);
    expect_area(71, 75, " ");
}

// A left press between the two columns of boxes, dragged over "Exit" and released there, runs
// nothing: only a fresh press selects. The position follows the pointer all along.
TEST_F(Xterm, LeftDragFollowsThePointerAndSelectsNothing) {
    xt_.move_to_cell(27, 10);
    expect_cell(27, 10);
    xt_.button_down(1);
    expect_area(59, 63, "█");
    for (auto [col, row] : {std::pair{35, 14}, {40, 18}, {60, 12}, {45, 18}}) {
        xt_.move_to_cell(col, row);
        expect_cell(col, row);
    }
    xt_.button_up(1);
    expect_area(59, 63, " ");
    xt_.move_to_cell(20, 22);
    expect_cell(20, 22);
    EXPECT_FALSE(xt_.wait_outcome(std::chrono::milliseconds(0))) << "the drag ended the program";
}

// A click that holds the button until the press has had its effect, as a hand does.
TEST_F(Xterm, ClickOnReportRateRunsItsTest) {
    xt_.move_to_cell(40, 12);
    expect_cell(40, 12);
    xt_.button_down(1);
    EXPECT_TRUE(xt_.wait_for([](const Screen& s) { return s.text(14, 21, 26) == "Reports Rate In One Second"; },
                             &screen_))
        << screen_.dump();
    xt_.button_up(1);
    // The pointer's movement reaches the test's event handler: a rate above 0 is shown.
    static const std::regex kRate("Are : *([0-9]+) *");
    bool counted = false;
    for (int i = 0; i < 400 && !counted; ++i) {
        xt_.move_to_cell(20 + i % 20, 22);
        if (auto s = xt_.read_screen()) {
            std::smatch m;
            std::string rate = s->text(22, 22, 12);
            counted = std::regex_match(rate, m, kRate) && std::stoi(m[1]) > 0;
            screen_ = *s;
        }
    }
    EXPECT_TRUE(counted) << screen_.dump();
    xt_.type("x");  // any key ends the test; the main screen goes on
    EXPECT_TRUE(xt_.wait_for([](const Screen& s) { return s.text(14, 21, 26) != "Reports Rate In One Second"; },
                             &screen_))
        << screen_.dump();
    xt_.move_to_cell(41, 12);
    expect_cell(41, 12);
}

// Both ways out leave status 0 and give the terminal back: tty settings, every mouse mode
// and the alternate screen off (DECRQM answers 2, reset), the text cursor shown (25 set),
// the shell's screen shown again.
void expect_terminal_restored(XtermSession& xt, Screen& screen) {
    auto outcome = xt.wait_outcome();
    if (!outcome) {
        auto s = xt.read_screen();
        FAIL() << "mousetest did not end\n" << (s ? s->dump() : std::string("(no screen)"));
    }
    EXPECT_EQ(outcome->status, 0);
    EXPECT_TRUE(outcome->stty_restored);
    for (int mode : {1000, 1002, 1003, 1006, 1016, 1049}) {
        std::string reset = "\x1b[?" + std::to_string(mode) + ";2$y";
        EXPECT_TRUE(outcome->mode_answers.find(reset) != std::string::npos)
            << "mode " << mode << " not reset; xterm answered: " << outcome->mode_answers.substr(1);
    }
    EXPECT_TRUE(outcome->mode_answers.find("\x1b[?25;1$y") != std::string::npos)
        << "text cursor hidden; xterm answered: " << outcome->mode_answers.substr(1);
    EXPECT_TRUE(xt.wait_for([](const Screen& s) { return s.text(1, 1, 23) == "e2e: before the program"; },
                            &screen))
        << screen.dump();
}

// The quickest click: press and release reach the program together, and the program, which
// polls the button state, must still see the press.
TEST_F(Xterm, QuickClickOnExitEndsWithStatusZeroAndRestoresTheTerminal) {
    xt_.move_to_cell(40, 18);
    expect_cell(40, 18);
    xt_.click(1);
    expect_terminal_restored(xt_, screen_);
}

TEST_F(Xterm, QKeyEndsWithStatusZeroAndRestoresTheTerminal) {
    xt_.type("q");
    expect_terminal_restored(xt_, screen_);
}

}  // namespace
