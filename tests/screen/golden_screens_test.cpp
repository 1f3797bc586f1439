// The splash and the main screen after start-up compared cell by cell with the screens painted
// from the layout tables, for colour and monochrome displays and two- and three-button mice.
#include <gtest/gtest.h>

#include "golden_screens.h"
#include "support/program_run.h"

namespace screen_tests {
namespace {

using testing_support::kMainScreenUs;
using testing_support::ms;
using testing_support::ProgramRun;

// The name becomes the suffix of the test name, so it must be unique and made of letters and
// digits.
struct Display {
    const char* name;
    std::uint8_t video_mode;
    int buttons;
};

class GoldenScreens : public testing::TestWithParam<Display> {};

TEST_P(GoldenScreens, SplashAndMainScreenMatchTheLayoutEveryCell) {
    const Display d = GetParam();
    // Mode 7 is the monochrome text mode; it selects the second attribute of each colour pair.
    const bool mono = d.video_mode == 7;
    host::headless::HeadlessHost::Options options;
    options.video_mode = d.video_mode;
    options.mouse_buttons = d.buttons;
    ProgramRun run(options);

    Bytes splash{}, main_screen{};
    int splash_col = 0, splash_row = 0;
    // The snapshots are taken by callbacks while the program runs, so they have to be scheduled
    // before run() is called. At 1.5 seconds the splash is still in its pause. The text cursor is
    // saved along with the bytes, because the main screen moves it later.
    run.host().call_at(ms(1500), [&] {
        splash = run.machine().video().bytes();
        splash_col = run.machine().cursor_col();
        splash_row = run.machine().cursor_row();
    });
    run.host().call_at(kMainScreenUs, [&] { main_screen = run.machine().video().bytes(); });
    // The key comes 10 ms after the second snapshot, so the main screen is captured before the
    // program quits.
    run.host().type_at(kMainScreenUs + ms(10), "q");
    EXPECT_EQ(run.run(), 0);

    EXPECT_EQ(DiffCells(ExpectedSplash(mono).bytes(), splash), "");
    EXPECT_EQ(splash_col, 1);
    EXPECT_EQ(splash_row, 18);
    EXPECT_EQ(DiffCells(ExpectedMainScreen(mono, d.buttons).bytes(), main_screen), "");
    // Reports writes that landed under the visible mouse cursor, which the cell comparison alone
    // could miss.
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

INSTANTIATE_TEST_SUITE_P(Displays, GoldenScreens,
                         testing::Values(Display{"ColourThreeButtons", 3, 3},
                                         Display{"ColourTwoButtons", 3, 2},
                                         Display{"MonoThreeButtons", 7, 3},
                                         Display{"MonoTwoButtons", 7, 2}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace screen_tests
