// "Report Rate" with the mouse from a recording: a steady 1,000 and 8,000 reports-a-second
// stream shows that figure, to within the one report a period may gain or lose by where
// its edges fall between two reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "host/evdev/source_select.h"
#include "records.h"
#include "sourced_run.h"

namespace {

using namespace evdev_test;

constexpr std::int64_t ms(std::int64_t v) {
    return v * 1000;
}
constexpr std::int64_t kMainScreenUs = ms(3000);

// The fewest and the most of these sorted times that a stretch of the given length holds,
// over every stretch that lies within them.
std::pair<std::size_t, std::size_t> fewest_and_most_within(const std::vector<std::int64_t>& t_us,
                                                           double length_us) {
    std::size_t fewest = t_us.size(), most = 0;
    for (auto it = t_us.begin(); it != t_us.end(); ++it) {
        const double end = static_cast<double>(*it) + length_us;
        if (end > static_cast<double>(t_us.back())) break;
        const auto below = [](std::int64_t t, double e) { return static_cast<double>(t) < e; };
        const auto upto = [](double e, std::int64_t t) { return e < static_cast<double>(t); };
        // From this time on, and from just after it (up to and with the stretch's end).
        most = std::max(most, static_cast<std::size_t>(std::lower_bound(it, t_us.end(), end, below) - it));
        fewest = std::min(fewest, static_cast<std::size_t>(std::upper_bound(it, t_us.end(), end, upto) - it - 1));
    }
    return {fewest, most};
}

class SteadyRecording : public ::testing::TestWithParam<int> {};

TEST_P(SteadyRecording, ShowsItsRate) {
    const int rate = GetParam();
    Records r;
    r.push_back(syn(0));  // the recording starts with replay
    // A click on "Report Rate", where the cursor stands after the reset.
    add_button(r, kMainScreenUs + ms(100), BTN_LEFT, true);
    add_button(r, kMainScreenUs + ms(150), BTN_LEFT, false);
    // Back and forth, so the cursor stays in its cell; every report is one driver's report.
    const std::int64_t from = kMainScreenUs + ms(300), to = kMainScreenUs + ms(3800);
    std::vector<std::int64_t> motion_us;
    for (std::int64_t i = 0;; ++i) {
        const std::int64_t t = from + i * 1'000'000 / rate;
        if (t >= to) break;
        add_motion(r, t, i % 2 ? -1 : 1, 0);
        motion_us.push_back(t);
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

    // A period is 14 ticks of 65,536 / 1,193,180 s, wherever its edges fall: the fewest and
    // the most reports of the recording in any such stretch of it, scaled to a second.
    const auto [fewest_in, most_in] = fewest_and_most_within(motion_us, 14.0 * 65536 * 1e6 / 1193180);
    const int fewest = static_cast<int>(std::lround(fewest_in * 1193180.0 / (14 * 65536)));
    const int most = static_cast<int>(std::lround(most_in * 1193180.0 / (14 * 65536)));
    ASSERT_GE(shown.size(), 2u);
    bool exact = false;
    for (const auto& field : shown) {
        const int figure = std::atoi(field.c_str());
        EXPECT_GE(figure, fewest) << "'" << field << "', not " << fewest << " to " << most;
        EXPECT_LE(figure, most) << "'" << field << "', not " << fewest << " to " << most;
        exact = exact || figure == rate;
    }
    EXPECT_TRUE(exact) << "no period showed " << rate;
}

INSTANTIATE_TEST_SUITE_P(ReportRate, SteadyRecording, ::testing::Values(1000, 8000));

}  // namespace
