// The time view of --diagnose in a real xterm under Xvfb: a recording with a stall, a rate
// switch and a bounce replayed, t pressed, the marks on the terminal's own screen where their
// times put them, and a screenshot of the window kept as an artefact (its stall cell red).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "diagnosis/plot_recording.h"
#include "support/png_image.h"
#include "support/temp_dir.h"
#include "xterm_session.h"

namespace {

using e2e::Screen;
using e2e::Terminal;
using e2e::TerminalWindow;

constexpr int column_of(std::int64_t t_us) { return 9 + static_cast<int>(t_us * 72 / 10'000'000); }

TEST(XtermTimeView, ShowsTheStallTheSwitchAndTheBounceAndKeepsAScreenshot) {
    std::string missing = TerminalWindow::missing_tools(Terminal::kXterm);
    const std::string shots = TerminalWindow::missing_screenshot_tools();
    if (!shots.empty()) missing += (missing.empty() ? "" : ", ") + shots;
    if (!missing.empty()) {
        if (std::getenv("MOUSETEST_E2E_REQUIRED")) FAIL() << "missing " << missing;
        GTEST_SKIP() << "this test needs " << missing << " (Debian: xvfb xterm xdotool xfonts-base x11-apps libpng-dev)";
    }
    testing_support::TempDir dir;
    const auto r = diagnosis_test::plot_recording();
    const std::string rec =
        dir.write("plot.rec", std::string_view(reinterpret_cast<const char*>(r.data()), r.size() * sizeof(input_event))).string();
    TerminalWindow xt(Terminal::kXterm);
    ASSERT_EQ(xt.start("'" + std::string(MOUSETEST_BINARY) + "' --diagnose --mouse '" + rec + "'"), "");
    Screen screen;
    ASSERT_TRUE(xt.wait_for([](const Screen& s) { return s.text(1, 1, 80).find("mousetest diagnosis") != std::string::npos; },
                            &screen))
        << screen.dump();
    xt.type("t");
    // Once the recording has played (4 s): the bounce's mark in the left button's row.
    const int stall = column_of(diagnosis_test::kStallEndUs), bounce = column_of(diagnosis_test::kBounceUs);
    const bool shown = xt.wait_for(
        [&](const Screen& s) {
            return s.text(1, 1, 80).find("mousetest time view") != std::string::npos && s.at(bounce, 17).ch == U'!' &&
                   s.at(column_of(diagnosis_test::kEndUs), 4).ch == U'\u2584';
        },
        &screen);
    ASSERT_TRUE(shown) << screen.dump();
    // The stall over the scale, 8 ms after the switch, 1 ms before it, the rate's dots.
    EXPECT_EQ(screen.at(stall, 2).ch, U'\u2588') << screen.dump();
    EXPECT_EQ(screen.at(column_of(3'000'000), 4).ch, U'\u2584');
    EXPECT_EQ(screen.at(column_of(500'000), 7).ch, U'\u2584');
    EXPECT_EQ(screen.at(column_of(3'000'000), 7).ch, U'\u00b7');
    EXPECT_EQ(screen.at(column_of(500'000), 2).ch, U' ');

    const auto artefacts = std::filesystem::path(ARTEFACTS_DIR);
    std::filesystem::create_directories(artefacts);
    const std::string png = (artefacts / "xterm-time-view.png").string();
    ASSERT_EQ(xt.screenshot(png), "");
    const auto img = testing_support::read_png(png);
    ASSERT_TRUE(img);
    // The stall's cell is drawn in the alarm's red; the cell left of it holds nothing.
    const auto red_in_cell = [&](int col, int row) {
        int n = 0;
        for (int y = 2 + (row - 1) * xt.cell_height(); y < 2 + row * xt.cell_height(); ++y)
            for (int x = 2 + (col - 1) * xt.cell_width(); x < 2 + col * xt.cell_width(); ++x) {
                const auto c = img->at(x, y);
                n += c.r > 150 && c.g < 110 && c.b < 110 ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(red_in_cell(stall, 2), xt.cell_width() * xt.cell_height() / 2) << "kept in " << png;
    EXPECT_EQ(red_in_cell(stall - 1, 2), 0) << "kept in " << png;
    xt.type("q");
    const auto outcome = xt.wait_outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->status, 0);
    EXPECT_TRUE(outcome->stty_restored);
}

}  // namespace
