// mousetest in real terminals with a real pointer: Xvfb, xterm or rxvt-unicode (and mlterm for
// one fault of its own), and xdotool's XTEST events, so the mouse reports, the DECRQM answers
// and the SGR-pixel coordinates are the terminal's own. Every test runs in both terminals, except the SGR-pixel one (rxvt-unicode has
// no pixel reports). mousetest runs directly under the terminal: a multiplexer in between
// would answer the mode queries itself and pass on cell reports only. A shell wrapper records
// the exit status, the tty settings and the terminal's modes afterwards; the screen is read
// from the terminal itself (text and colours), through a key the program never sees.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "xterm_session.h"

namespace {

using e2e::Screen;
using e2e::Terminal;
using e2e::TerminalWindow;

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

class RealTerminal : public ::testing::TestWithParam<Terminal> {
protected:
    explicit RealTerminal(int cols = 80, int rows = 25)
        : cols_(cols), rows_(rows), xt_(GetParam()) {}

    void SetUp() override {
        if (std::string missing = TerminalWindow::missing_tools(GetParam()); !missing.empty()) {
            if (std::getenv("MOUSETEST_E2E_REQUIRED")) FAIL() << "missing " << missing;
            GTEST_SKIP() << "these tests need " << missing
                         << " (Debian: xvfb xterm rxvt-unicode xdotool xfonts-base)";
        }
        ASSERT_EQ(xt_.start(quoted(MOUSETEST_BINARY), cols_, rows_), "");
        // The main loop is polling once the position panel shows a position.
        static const std::regex kPanel("X  [ 0-9]{3}  Y  [ 0-9]{3}");
        ASSERT_TRUE(xt_.wait_for([](const Screen& s) { return std::regex_match(s.text(61, 13, 14), kPanel); },
                                 &screen_, std::chrono::seconds(30)))
            << screen_.dump();
    }

    // Waits until the screen shows text at (col, row).
    void expect_text(int col, int row, const std::string& text) {
        const int n = static_cast<int>(text.size());
        EXPECT_TRUE(
            xt_.wait_for([&](const Screen& s) { return s.text(col, row, n) == text; }, &screen_))
            << "\"" << text << "\" at column " << col << " row " << row << "\n" << screen_.dump();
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
    TerminalWindow xt_;
    Screen screen_;
};

std::string terminal_name(const ::testing::TestParamInfo<Terminal>& info) {
    return e2e::program_of(info.param);
}

TEST_P(RealTerminal, PositionPanelAndCursorFollowThePointer) {
    for (auto [col, row] : {std::pair{10, 5}, {40, 12}, {75, 23}, {1, 1}, {80, 25}, {27, 20}}) {
        xt_.move_to_cell(col, row);
        expect_cell(col, row);
    }
}

// xterm confirms SGR-pixel reports, so mousetest turns them on; the first and the last pixel
// of a cell then both land on that cell (xterm counts pixels from 1 inside its border).
class PixelReports : public RealTerminal {};

TEST_P(PixelReports, LandOnTheCellUnderThePointer) {
    EXPECT_TRUE(xt_.output_log().find("\x1b[?1016h") != std::string::npos) << "SGR-pixel reports not turned on";
    const int w = xt_.cell_width(), h = xt_.cell_height();
    for (auto [col, row] : {std::pair{12, 7}, {13, 8}, {79, 24}, {2, 2}}) {
        xt_.move_to_pixel((col - 1) * w, (row - 1) * h);
        expect_cell(col, row);
        xt_.move_to_pixel(col * w - 1, row * h - 1);
        expect_cell(col, row);
    }
}

// In a larger terminal the screen sits at the top left; xterm does not clamp pixel reports, so
// a pointer beyond the screen must hold the cursor on its last column or row.
class LargerTerminal : public RealTerminal {
protected:
    LargerTerminal() : RealTerminal(100, 32) {}
};

TEST_P(LargerTerminal, PointerBeyondTheScreenStopsAtItsEdge) {
    const struct {
        int col, row, at_col, at_row;
    } moves[] = {{40, 12, 40, 12}, {95, 10, 80, 10}, {30, 31, 30, 25}, {100, 32, 80, 25}};
    for (const auto& m : moves) {
        xt_.move_to_cell(m.col, m.row);
        expect_cell(m.at_col, m.at_row);
    }
}

TEST_P(RealTerminal, BothButtonsFillTheirAreasTogether) {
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
// nothing: only a fresh press selects. The position follows the pointer all along, and the
// button shows held from its press to its release only.
TEST_P(RealTerminal, LeftDragFollowsThePointerAndSelectsNothing) {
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
    xt_.move_to_cell(20, 22);  // rxvt-unicode reports this motion with the left button's code
    expect_cell(20, 22);
    expect_area(59, 63, " ");
    EXPECT_FALSE(xt_.wait_outcome(std::chrono::milliseconds(0))) << "the drag ended the program";
}

// A click that holds the button until the press has had its effect, as a hand does.
TEST_P(RealTerminal, ClickOnReportRateRunsItsTest) {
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
// the shell's screen shown again. rxvt-unicode does not know mode 1016 (it answers 0).
void expect_terminal_restored(Terminal terminal, TerminalWindow& xt, Screen& screen) {
    auto outcome = xt.wait_outcome();
    if (!outcome) {
        auto s = xt.read_screen();
        FAIL() << "mousetest did not end\n" << (s ? s->dump() : std::string("(no screen)"));
    }
    EXPECT_EQ(outcome->status, 0);
    EXPECT_TRUE(outcome->stty_restored);
    const std::string answered =
        std::string(e2e::program_of(terminal)) + " answered: " + outcome->mode_answers.substr(1);
    for (int mode : {1000, 1002, 1003, 1006, 1016, 1049}) {
        const bool known = !(mode == 1016 && terminal == Terminal::kRxvtUnicode);
        std::string reset = "\x1b[?" + std::to_string(mode) + (known ? ";2$y" : ";0$y");
        EXPECT_TRUE(outcome->mode_answers.find(reset) != std::string::npos)
            << "mode " << mode << " not reset; " << answered;
    }
    EXPECT_TRUE(outcome->mode_answers.find("\x1b[?25;1$y") != std::string::npos)
        << "text cursor hidden; " << answered;
    EXPECT_TRUE(xt.wait_for([](const Screen& s) { return s.text(1, 1, 23) == "e2e: before the program"; },
                            &screen))
        << screen.dump();
}

// The quickest click: press and release reach the program together, and the program, which
// polls the button state, must still see the press.
TEST_P(RealTerminal, QuickClickOnExitEndsWithStatusZeroAndRestoresTheTerminal) {
    xt_.move_to_cell(40, 18);
    expect_cell(40, 18);
    xt_.click(1);
    expect_terminal_restored(GetParam(), xt_, screen_);
}

TEST_P(RealTerminal, QKeyEndsWithStatusZeroAndRestoresTheTerminal) {
    xt_.type("q");
    expect_terminal_restored(GetParam(), xt_, screen_);
}

// Tracking Speed reads the buttons once per measuring interval, 55 to 110 ms: a quick right
// click, press and release together, still ends it.
TEST_P(RealTerminal, QuickRightClickEndsTrackingSpeed) {
    xt_.move_to_cell(40, 15);
    expect_cell(40, 15);
    xt_.click(1);
    expect_text(12, 21, " Max Tracking Speed Recorded");
    xt_.move_to_cell(66, 22);  // the mouse picture: no menu entry
    xt_.click(3);
    expect_text(3, 24, "Press 'Q' key to QUIT");
}

// Left and right pressed on a character of the picker with no pause between them, and read
// by the program at once, act in the order they were made: the left press chooses that
// character, and the mouse cursor is then that character wherever it goes. The terminal writes
// each report as it comes, so the program is stopped meanwhile (as on a loaded machine) until
// the terminal has sent them all: it has when it answers the key that reads the screen, which
// comes after them.
TEST_P(RealTerminal, QuickLeftAndRightInThePickerActInTheirOrder) {
    xt_.move_to_cell(40, 3);
    expect_cell(40, 3);
    xt_.click(1);
    expect_text(23, 2, "***** Select TEXT Mouse Cursor *****");
    xt_.move_to_cell(8, 8);  // "A"
    ASSERT_TRUE(xt_.pause_command());
    xt_.press_together(1, 3);
    const bool dumped = xt_.read_screen().has_value();
    ASSERT_TRUE(xt_.resume_command());
    ASSERT_TRUE(dumped);
    expect_text(3, 24, "Press 'Q' key to QUIT");
    xt_.move_to_cell(45, 22);  // a blank cell of the message area
    const auto chosen_there = [](const Screen& s) {
        return s.text(61, 13, 14) == panel(44 * 8, 21 * 8) && s.text(45, 22, 1) == "A";
    };
    EXPECT_TRUE(xt_.wait_for(chosen_there, &screen_)) << screen_.dump();
}

// Waits until the file holds text; its contents then go to *contents.
bool wait_for_text(const std::filesystem::path& file, const std::string& text, std::string* contents,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::ifstream in(file);
        *contents = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (contents->find(text) != std::string::npos) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// mlterm 3.9.0 (Debian 12's) hides the pointer while a key is typed; after a key typed while
// tracking was off, plain motion stopped after its first report unless tracking was set again.
// The key reaches mlterm before the program starts (the wrapper reads it); the program's log
// shows every report mlterm sends.
TEST(Mlterm, PlainMotionComesAfterAKeyTypedBeforeTrackingWentOn) {
    if (std::string missing = TerminalWindow::missing_tools(Terminal::kMlterm); !missing.empty()) {
        // Required, unless scripts/setup left mlterm out: this release of Debian has none.
        const char* left_out = std::getenv("MOUSETEST_LEFT_OUT");
        if (std::getenv("MOUSETEST_E2E_REQUIRED") &&
            (left_out == nullptr || (" " + std::string(left_out) + " ").find(" mlterm ") == std::string::npos))
            FAIL() << "missing " << missing;
        GTEST_SKIP() << "this test needs " << missing << " (Debian: xvfb mlterm xdotool)";
    }
    testing_support::TempDir dir;
    const std::filesystem::path log = dir.path() / "log";
    TerminalWindow term(Terminal::kMlterm);
    ASSERT_EQ(term.start("IFS= read -rsn1 _; " + quoted(MOUSETEST_BINARY) + " --log " + quoted(log.string())), "");
    term.type("k");
    std::string logged;
    // Tracking goes on at the program's first mouse call, once its splash has gone.
    ASSERT_TRUE(wait_for_text(log, "mouse on", &logged, std::chrono::seconds(30))) << logged;
    for (int i = 0; i < 8; ++i) {
        const int col = 10 + 3 * i;
        term.move_to_cell(col, 8);
        EXPECT_TRUE(wait_for_text(log, "<35;" + std::to_string(col) + ";8M", &logged, std::chrono::seconds(5)))
            << "plain motion to column " << col << "\n" << logged;
    }
    term.type("q");
    const auto outcome = term.wait_outcome();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->status, 0);
    EXPECT_TRUE(outcome->stty_restored);
}

const auto kBoth = ::testing::Values(Terminal::kXterm, Terminal::kRxvtUnicode);
INSTANTIATE_TEST_SUITE_P(Each, RealTerminal, kBoth, terminal_name);
INSTANTIATE_TEST_SUITE_P(Each, LargerTerminal, kBoth, terminal_name);
INSTANTIATE_TEST_SUITE_P(Xterm, PixelReports, ::testing::Values(Terminal::kXterm), terminal_name);

}  // namespace
