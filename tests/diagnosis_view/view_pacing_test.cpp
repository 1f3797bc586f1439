// The live view on the headless host, in virtual time, under a stream of 8,000 reports a
// second: at most a picture every 20 ms, the last figures shown within 20 ms of its end and
// then a wait with no deadline (idle); a replay read in batches, the terminal's frames each
// read at its time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "app/diagnosis_feed.h"
#include "diagnosis_view/diagnosis_view.h"
#include "evdev/records.h"
#include "host/evdev/source_select.h"
#include "host/headless/headless_host.h"
#include "host/joined_input.h"
#include "support/screen_text.h"

namespace {

using diagnosis_view::kPictureUs;
using diagnosis_view::Stamps;

constexpr std::uint64_t kStreamFromUs = 100'000;
constexpr std::uint64_t kPeriodUs = 125;
constexpr std::uint64_t kReports = 1600;  // 200 ms
constexpr std::uint64_t kLastReportUs = kStreamFromUs + (kReports - 1) * kPeriodUs;
constexpr std::uint64_t kLookUs = 500'000;
constexpr std::uint64_t kQuitUs = 600'000;
// A pump takes a microsecond: sixteen empty ones in a row (the machine then waits) fit between
// two reports, as on a real machine.
constexpr host::headless::HeadlessHost::Options kHostOptions{.step_us = 1};

// The view run to q, with the times of its pictures (each picture's writes come at one time)
// and the interval count on the screen at kLookUs.
struct ViewRun {
    std::vector<std::uint64_t> picture_us;
    std::string count_shown;
    std::vector<host::headless::HeadlessHost::WaitCall> waits;

    ViewRun(host::headless::HeadlessHost& host, machine::Input& input, Stamps stamps,
            diagnosis_view::LiveDiagnosis& live) {
        diagnosis_view::PacedInput paced(input, stamps);
        machine::Machine m(machine::Host{host, paced, host});
        m.video().set_write_watch([&](int) {
            if (host.now_us() < kQuitUs && (picture_us.empty() || picture_us.back() != host.now_us()))
                picture_us.push_back(host.now_us());
        });
        host.call_at(kLookUs, [&] {
            const std::string row = testing_support::row_text(m.video().bytes(), 1, 3, 41);
            count_shown = row.substr(18, 8);
            count_shown.erase(0, count_shown.find_first_not_of(' '));
        });
        host.type_at(kQuitUs, "q");
        EXPECT_EQ(diagnosis_view::run_diagnosis_view(m, host, live, "test", paced), 0);
        waits = host.waits();
    }

    std::vector<host::headless::HeadlessHost::WaitCall> waits_between(std::uint64_t from_us, std::uint64_t to_us) const {
        std::vector<host::headless::HeadlessHost::WaitCall> w;
        std::copy_if(waits.begin(), waits.end(), std::back_inserter(w),
                     [&](const auto& c) { return c.t_us > from_us && c.t_us < to_us; });
        return w;
    }

    // What every source must show: pictures 20 ms apart at least, the last of the stream within
    // 20 ms of its end showing all of it, and after it only waits with no deadline.
    void expect_paced() const {
        ASSERT_FALSE(picture_us.empty());
        for (std::size_t i = 1; i < picture_us.size(); ++i)
            EXPECT_GE(picture_us[i] - picture_us[i - 1], kPictureUs) << "pictures " << i - 1 << " and " << i;
        EXPECT_GE(picture_us.back(), kLastReportUs);
        EXPECT_LE(picture_us.back(), kLastReportUs + kPictureUs + 1000);
        EXPECT_EQ(count_shown, std::to_string(kReports - 1));
        const auto idle = waits_between(picture_us.back(), kQuitUs);
        EXPECT_FALSE(idle.empty());
        EXPECT_LE(idle.size(), 4U);
        for (const auto& w : idle) {
            EXPECT_FALSE(w.deadline_us) << "a wait at " << w.t_us << " has a deadline";
            EXPECT_TRUE(w.input_wakes);
        }
    }
};

TEST(LiveViewPacing, AReplayIsReadInBatchesAndDrawnEvery20ms) {
    evdev_test::Records r;
    r.push_back(evdev_test::syn(0));
    for (std::uint64_t k = 0; k < kReports; ++k)
        evdev_test::add_motion(r, static_cast<std::int64_t>(kStreamFromUs + k * kPeriodUs), k % 2 ? -8 : 8, 0);
    evdev_test::TempFile file(evdev_test::bytes_of(r));
    auto source = host::evdev::select_mouse_source(file.path().c_str());
    host::headless::HeadlessHost host(kHostOptions);
    host::JoinedInput joined(host, *source, host);
    diagnosis_view::LiveDiagnosis live(diagnosis::kDefaultChatterUs);
    app::DiagnosisFeed feed(live);
    source->add_observer(feed);

    const ViewRun run(host, joined, Stamps::kBySource, live);
    run.expect_paced();
    // A picture's worth of frames at a time: a few waits a picture, not one a report.
    const auto streaming = run.waits_between(kStreamFromUs, kLastReportUs);
    EXPECT_LE(streaming.size(), 3 * (kLastReportUs - kStreamFromUs) / kPictureUs + 3);
}

TEST(LiveViewPacing, TheTerminalsReportsAreReadAsTheyArriveAndDrawnEvery20ms) {
    host::headless::HeadlessHost host(kHostOptions);
    diagnosis_view::LiveDiagnosis live(diagnosis::kDefaultChatterUs);
    // Frames stamped when read, as the terminal's are: how late each was read is how wrong its
    // stamp would be.
    std::uint64_t latest_us = 0;
    for (std::uint64_t k = 0; k < kReports; ++k) {
        const std::uint64_t t = kStreamFromUs + k * kPeriodUs;
        host.call_at(t, [&host, &live, &latest_us, t, k] {
            latest_us = std::max(latest_us, host.now_us() - t);
            const auto now = static_cast<std::int64_t>(host.now_us());
            const std::array<input_event, 2> frame = {testing_support::ev(now, EV_REL, REL_X, k % 2 ? -8 : 8),
                                                      testing_support::ev(now, EV_SYN, SYN_REPORT, 0)};
            live.add_report(frame);
        });
    }

    const ViewRun run(host, host, Stamps::kWhenRead, live);
    run.expect_paced();
    EXPECT_LE(latest_us, 2 * kHostOptions.step_us);
    for (const auto& w : run.waits_between(kStreamFromUs, kLastReportUs)) EXPECT_TRUE(w.input_wakes) << w.t_us;
}

// About 900 of the terminal's reports a second, so a picture falls due between two of them: it
// is drawn at the next one, the stream costs a wait a report and the pictures none of their own.
TEST(LiveViewPacing, UnderTheTerminalsStreamAPictureCostsNoWaitOfItsOwn) {
    constexpr std::uint64_t kSlowPeriodUs = 1100, kSlowReports = 200;
    constexpr std::uint64_t kSlowLastUs = kStreamFromUs + (kSlowReports - 1) * kSlowPeriodUs;
    host::headless::HeadlessHost host(kHostOptions);
    diagnosis_view::LiveDiagnosis live(diagnosis::kDefaultChatterUs);
    for (std::uint64_t k = 0; k < kSlowReports; ++k) {
        host.call_at(kStreamFromUs + k * kSlowPeriodUs, [&host, &live, k] {
            const auto now = static_cast<std::int64_t>(host.now_us());
            const std::array<input_event, 2> report = {testing_support::ev(now, EV_REL, REL_X, k % 2 ? -8 : 8),
                                                      testing_support::ev(now, EV_SYN, SYN_REPORT, 0)};
            live.add_report(report);
        });
    }
    const ViewRun run(host, host, Stamps::kWhenRead, live);
    const auto streaming = run.waits_between(kStreamFromUs, kSlowLastUs);
    EXPECT_LE(streaming.size(), kSlowReports + 2);
    ASSERT_GE(run.picture_us.size(), 2U);
    for (std::size_t i = 1; i < run.picture_us.size(); ++i)
        EXPECT_GE(run.picture_us[i] - run.picture_us[i - 1], kPictureUs) << "pictures " << i - 1 << " and " << i;
    EXPECT_LE(run.picture_us.back(), kSlowLastUs + kPictureUs + 1000);
}

}  // namespace
