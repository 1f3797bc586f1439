// "Report Rate" with the mouse from a recording: a steady 1,000 and 8,000 reports-a-second
// stream shows that figure, to within the one report a period may gain or lose by where
// its edges fall between two reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "host/evdev/source_select.h"
#include "machine/tick_clock.h"
#include "menu_actions/report_rate.h"
#include "records.h"
#include "sourced_run.h"

namespace {

using namespace evdev_test;

constexpr std::int64_t ms(std::int64_t v) {
    return v * 1000;
}
constexpr std::int64_t kMainScreenUs = ms(3000);

class SteadyRecording : public ::testing::TestWithParam<int> {};

TEST_P(SteadyRecording, ShowsItsRate) {
    const int rate = GetParam();
    Records r;
    r.push_back(syn(0));  // the recording starts with replay
    // A click on "Report Rate", where the cursor stands after the reset.
    add_button(r, kMainScreenUs + ms(100), BTN_LEFT, true);
    add_button(r, kMainScreenUs + ms(150), BTN_LEFT, false);
    // Back and forth, so the cursor stays in its cell; every frame is one report.
    const std::int64_t from = kMainScreenUs + ms(300), to = kMainScreenUs + ms(3800);
    for (std::int64_t i = 0;; ++i) {
        const std::int64_t t = from + i * 1'000'000 / rate;
        if (t >= to) break;
        add_motion(r, t, i % 2 ? -1 : 1, 0);
    }
    TempFile file(bytes_of(r));
    auto source = host::evdev::select_mouse_source(file.path().c_str());
    SourcedRun run(*source);

    // The rate field each time the test shows the cursor again after writing it.
    std::vector<std::string> shown;
    bool installed = false;
    run.machine.set_trace([&](int intno, const machine::Registers& in, const machine::Registers&) {
        if (intno != 0x33) return;
        if (in.ax == 12) installed = in.cx != 0;
        if (in.ax == 1 && installed) shown.push_back(run.text(27, 22, 5));
    });
    run.host.type_at(kMainScreenUs + ms(3900), "x");
    run.host.type_at(kMainScreenUs + ms(4100), "q");
    run.run();

    // A period of 14 ticks holds the reports of 14 x 65,536 / 1,193,180 s, give or take one.
    const double per_period = rate * 14.0 * machine::kPitDivisor / machine::kPitHz;
    const int fewest = mousetest::Rate_Of(static_cast<std::uint32_t>(std::floor(per_period)));
    const int most = mousetest::Rate_Of(static_cast<std::uint32_t>(std::ceil(per_period)));
    ASSERT_GE(shown.size(), 2u);
    bool exact = false;
    for (const auto& field : shown) {
        const int figure = std::atoi(field.c_str());
        EXPECT_GE(figure, fewest) << "'" << field << "'";
        EXPECT_LE(figure, most) << "'" << field << "'";
        exact = exact || figure == rate;
    }
    EXPECT_TRUE(exact) << "no period showed " << rate;
}

INSTANTIATE_TEST_SUITE_P(ReportRate, SteadyRecording, ::testing::Values(1000, 8000));

}  // namespace
