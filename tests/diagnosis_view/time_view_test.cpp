// The time view on the headless host in virtual time: a recording with a stall of 40 ms, a
// switch from 1,000 to 125 reports a second and a bounce, replayed; each shows in the columns of
// its time and nothing shows elsewhere. t toggles the views, r clears both.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/diagnosis_feed.h"
#include "diagnosis/plot_recording.h"
#include "diagnosis_view/diagnosis_view.h"
#include "diagnosis_view/time_screen.h"
#include "evdev/records.h"
#include "host/evdev/source_select.h"
#include "host/headless/headless_host.h"
#include "host/joined_input.h"
#include "support/screen_text.h"

namespace {

using testing_support::cell_char;
using testing_support::row_text;

// Columns of 10 s / 72: the one of a time of the recording.
constexpr int column_of(std::int64_t t_us) { return static_cast<int>(t_us * 72 / 10'000'000); }

// What the interval rows hold in plot column x: for each screen row, the character.
// 1 ms is the lower half of the fourth row from the bottom (row 7), 8 ms of the seventh
// (row 4), and 40 ms over the scale the upper half of the top row (row 2).
std::uint8_t expected_interval(int x, int row) {
    constexpr std::uint8_t kFull = 0xDB, kLower = 0xDC, kDot = 0xFA;
    const int stall = column_of(diagnosis_test::kStallEndUs), change = column_of(diagnosis_test::kSwitchUs);
    const int last = column_of(diagnosis_test::kEndUs);
    if (x == stall) return row >= 2 && row <= 7 ? kFull : ' ';  // 1 ms to 40 ms
    if (x < change) return row == 7 ? kLower : ' ';
    if (x == change) return row == 4 ? kLower : row >= 5 && row <= 7 ? kFull : ' ';  // 1 ms to 8 ms
    if (x <= last) return row == 4 ? kLower : row == 7 ? kDot : ' ';
    return row == 7 ? kDot : ' ';  // the polling rate's row, 1,000 a second
}

struct Shown {
    std::string before_t, screen, after_reset, after_second_t;
};

TEST(TimeView, TheStallTheSwitchAndTheBounceShowInTheirColumnsAndNothingElsewhere) {
    evdev_test::TempFile file(evdev_test::bytes_of(diagnosis_test::plot_recording()));
    auto source = host::evdev::select_mouse_source(file.path().c_str());
    host::headless::HeadlessHost host(host::headless::HeadlessHost::Options{.step_us = 1});
    host::JoinedInput joined(host, *source, host);
    diagnosis_view::LiveDiagnosis live(diagnosis::kDefaultChatterUs);
    app::DiagnosisFeed feed(live);
    source->add_observer(feed);
    diagnosis_view::PacedInput paced(joined, diagnosis_view::Stamps::kBySource);
    machine::Machine m(machine::Host{host, paced, host});

    // The times of the pictures that changed a cell: each picture's writes come at one time.
    std::vector<std::uint64_t> picture_us;
    m.video().set_write_watch([&](int) {
        if (picture_us.empty() || picture_us.back() != host.now_us()) picture_us.push_back(host.now_us());
    });
    Shown shown;
    const auto screen = [&] { return testing_support::screen_text(m.video().bytes()); };
    host.call_at(1'000'000, [&] { shown.before_t = row_text(m.video().bytes(), 1, 1, 80); });
    host.type_at(1'100'000, "t");
    host.call_at(5'000'000, [&] { shown.screen = screen(); });
    host.type_at(5'100'000, "r");
    host.call_at(5'200'000, [&] { shown.after_reset = screen(); });
    host.type_at(5'300'000, "t");
    host.call_at(5'400'000, [&] { shown.after_second_t = row_text(m.video().bytes(), 1, 1, 80); });
    host.type_at(5'500'000, "q");
    ASSERT_EQ(diagnosis_view::run_diagnosis_view(m, host, live, "plot.rec", paced), 0);
    // A picture every 20 ms at most, the time view's as the figures'.
    ASSERT_GT(picture_us.size(), 50U);
    for (std::size_t i = 1; i < picture_us.size(); ++i)
        EXPECT_GE(picture_us[i] - picture_us[i - 1], diagnosis_view::kPictureUs) << "pictures at " << picture_us[i - 1] << " and " << picture_us[i];
    // Once the recording has played and its last picture is drawn, the time view waits as the
    // figures do: with no deadline.
    std::size_t idle = 0;
    for (const auto& w : host.waits()) {
        if (w.t_us <= static_cast<std::uint64_t>(diagnosis_test::kEndUs) || w.t_us >= 5'000'000) continue;
        ++idle;
        EXPECT_FALSE(w.deadline_us) << "a wait at " << w.t_us << " has a deadline";
    }
    EXPECT_GT(idle, 0U);

    EXPECT_NE(shown.before_t.find("mousetest diagnosis: plot.rec"), std::string::npos) << shown.before_t;
    EXPECT_NE(shown.before_t.find("t time"), std::string::npos) << shown.before_t;
    ASSERT_EQ(shown.screen.size(), 25U * 81U) << shown.screen;
    const auto at = [&](const std::string& s, int col, int row) {
        return static_cast<std::uint8_t>(s[static_cast<std::size_t>((row - 1) * 81 + col - 1)]);
    };
    EXPECT_NE(shown.screen.find(" mousetest time view: plot.rec"), std::string::npos);
    // The polling rate's pointer in the margin of the 1 ms row.
    EXPECT_EQ(at(shown.screen, 8, 7), 0x10);
    const int last = column_of(diagnosis_test::kEndUs);
    const int press = column_of(diagnosis_test::kPressUs), bounce = column_of(diagnosis_test::kBounceUs),
              release = column_of(diagnosis_test::kBounceReleaseUs);
    ASSERT_EQ(bounce, column_of(diagnosis_test::kReleaseUs)) << "the release and the bounce share a column";
    for (int x = 0; x < diagnosis_view::kTimeColumns; ++x) {
        SCOPED_TRACE("column " + std::to_string(x));
        const int col = diagnosis_view::kTimeLeftCol + x;
        for (int row = 2; row <= 10; ++row) EXPECT_EQ(at(shown.screen, col, row), expected_interval(x, row)) << "row " << row;
        // The largest count, 3, fills the bottom row of its rows (1 and 2); the speed, 3,606
        // counts a second at 1,000 reports, 451 at 125, is at 1k and over, then under it.
        EXPECT_EQ(at(shown.screen, col, 14), x <= last ? 0xDB : ' ');
        for (int row = 11; row <= 13; ++row) EXPECT_EQ(at(shown.screen, col, row), ' ') << "row " << row;
        EXPECT_EQ(at(shown.screen, col, 15), ' ');
        EXPECT_EQ(at(shown.screen, col, 16), x <= column_of(diagnosis_test::kSwitchUs) ? 0xDB : x <= last ? 0xDC : ' ');
        // The left button: its press, then the release with the bounce (chatter), then the release.
        const std::uint8_t left = x == press ? 0x19 : x == bounce ? '!' : x == release ? 0x18 : ' ';
        EXPECT_EQ(at(shown.screen, col, 17), left);
        for (int row = 18; row <= 23; ++row) EXPECT_EQ(at(shown.screen, col, row), ' ') << "row " << row;
    }
    EXPECT_EQ(row_text(m.video().bytes(), 1, 24, 1), " ");
    EXPECT_EQ(shown.screen.substr(23 * 81 + 8, 5), "|0s  ");

    // r: nothing left in the columns but the rate's row (the rate is gone with the figures).
    for (int row = 2; row <= 23; ++row)
        for (int x = 0; x < diagnosis_view::kTimeColumns; ++x)
            EXPECT_EQ(at(shown.after_reset, diagnosis_view::kTimeLeftCol + x, row), ' ') << "row " << row << " column " << x;
    EXPECT_NE(shown.after_second_t.find("mousetest diagnosis: plot.rec"), std::string::npos) << shown.after_second_t;
}

// Frames stamped when read (the terminal's) tell no polling rate, so none is marked, though
// their intervals are drawn.
TEST(TimeView, ReportsStampedWhenReadMarkNoPollingRate) {
    evdev_test::TempFile file(evdev_test::bytes_of(diagnosis_test::plot_recording()));
    auto source = host::evdev::select_mouse_source(file.path().c_str());
    host::headless::HeadlessHost host(host::headless::HeadlessHost::Options{.step_us = 1});
    host::JoinedInput joined(host, *source, host);
    diagnosis_view::LiveDiagnosis live(diagnosis::kDefaultChatterUs, diagnosis::Stamps::kWhenRead);
    app::DiagnosisFeed feed(live);
    source->add_observer(feed);
    diagnosis_view::PacedInput paced(joined, diagnosis_view::Stamps::kBySource);
    machine::Machine m(machine::Host{host, paced, host});
    std::string shown;
    host.type_at(100'000, "t");
    host.call_at(5'000'000, [&] { shown = testing_support::screen_text(m.video().bytes()); });
    host.type_at(5'100'000, "q");
    ASSERT_EQ(diagnosis_view::run_diagnosis_view(m, host, live, "plot.rec", paced), 0);
    ASSERT_EQ(shown.size(), 25U * 81U) << shown;
    const auto at = [&](int col, int row) { return static_cast<std::uint8_t>(shown[static_cast<std::size_t>((row - 1) * 81 + col - 1)]); };
    EXPECT_EQ(at(8, 7), ' ') << "no pointer in the margin";
    int bars = 0;
    for (int x = 0; x < diagnosis_view::kTimeColumns; ++x) {
        EXPECT_NE(at(diagnosis_view::kTimeLeftCol + x, 7), 0xFA) << "a rate dot in column " << x;
        bars += at(diagnosis_view::kTimeLeftCol + x, 7) == 0xDC;
    }
    EXPECT_EQ(bars, column_of(diagnosis_test::kSwitchUs) - 1) << "1 ms up to the switch, but in the stall's column (a full bar)";
}

}  // namespace
