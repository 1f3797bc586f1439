// Recording the reports the driver receives and replaying the file as the mouse: the replay
// gives the driver the same reports at the same times, so positions, buttons and the
// "Report Rate" figures come out the same. Also the records themselves and a write error.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "host/evdev/report_recorder.h"
#include "host/evdev/source_select.h"
#include "machine/tick_clock.h"
#include "records.h"
#include "sourced_run.h"
#include "support/screen_text.h"

namespace {

using namespace evdev_test;

constexpr std::int64_t ms(std::int64_t v) { return v * 1000; }
constexpr std::int64_t kMainScreenUs = ms(3000);

struct Seen {
    std::uint64_t t_us;
    int dx, dy;
    std::uint8_t buttons;
};

// What one run showed: every report the driver got, the cursor position after each, and
// each figure "Report Rate" showed.
struct Outcome {
    std::vector<Seen> reports;
    std::vector<std::pair<int, int>> positions;
    std::vector<std::string> rates;
};

// Watches a run: the driver's reports, optionally recorded to a file.
void watch(machine::Machine& m, machine::Clock& clock, Outcome& out,
           host::evdev::ReportRecorder* recorder,
           const std::function<std::string()>& rate_field) {
    m.mouse().set_report_observer([&m, &clock, &out, recorder](int dx, int dy, std::uint8_t b) {
        out.reports.push_back({clock.now_us(), dx, dy, b});
        if (recorder) recorder->record(m.report_read_us(), dx, dy, b);
        // Where the cursor stands before the report, that is after the one before it.
        out.positions.push_back({m.mouse().pixel_x(), m.mouse().pixel_y()});
    });
    auto installed = std::make_shared<bool>(false);
    m.set_trace([&out, installed, rate_field](int intno, const machine::Registers& in,
                                              const machine::Registers&) {
        if (intno != 0x33) return;
        if (in.ax == 12) *installed = in.cx != 0;
        // The field as each change shows it: how often the test polls in between is no
        // matter of the reports.
        if (in.ax == 1 && *installed && (out.rates.empty() || out.rates.back() != rate_field()))
            out.rates.push_back(rate_field());
    });
}

// Keys that end "Report Rate" and then the program, after the mouse script.
void script_keys(host::headless::HeadlessHost& host) {
    host.type_at(kMainScreenUs + ms(2900), "x");
    host.type_at(kMainScreenUs + ms(3100), "q");
}

Outcome replay(const std::string& path) {
    auto source = host::evdev::select_mouse_source(path.c_str());
    SourcedRun run(*source);
    Outcome out;
    watch(run.machine, run.host, out, nullptr, [&run] { return run.text(27, 22, 5); });
    script_keys(run.host);
    run.run();
    return out;
}

// A report that neither moves nor changes a button is a frame with nothing in it, which a
// replay passes over: it makes no event and leaves the cursor where it was.
Outcome without_empty_reports(const Outcome& o) {
    Outcome out;
    out.rates = o.rates;
    std::uint8_t buttons = 0;
    for (std::size_t i = 0; i < o.reports.size(); ++i) {
        const Seen& s = o.reports[i];
        if (s.dx == 0 && s.dy == 0 && s.buttons == buttons) continue;
        buttons = s.buttons;
        out.reports.push_back(s);
        out.positions.push_back(o.positions[i]);
    }
    return out;
}

void expect_same(const Outcome& recorded_run, const Outcome& replayed) {
    const Outcome recorded = without_empty_reports(recorded_run);
    ASSERT_EQ(recorded.reports.size(), replayed.reports.size());
    for (std::size_t i = 0; i < recorded.reports.size(); ++i) {
        const Seen &a = recorded.reports[i], &b = replayed.reports[i];
        EXPECT_EQ(a.dx, b.dx) << "report " << i;
        EXPECT_EQ(a.dy, b.dy) << "report " << i;
        EXPECT_EQ(a.buttons, b.buttons) << "report " << i;
        // The same pace: each report within a few reads of the host of where it was.
        EXPECT_NEAR(static_cast<double>(a.t_us), static_cast<double>(b.t_us), 50.0) << "report " << i;
    }
    EXPECT_EQ(recorded.positions, replayed.positions);
    ASSERT_GE(recorded.rates.size(), 2u);
    EXPECT_EQ(recorded.rates, replayed.rates);
}

TEST(ReportRecording, OfAnInputDeviceReplaysTheSameReports) {
    // A click on "Report Rate", then 2 s of motion with a middle click in it: 55 reports a
    // tick, none within 0.3 ms of a tick's edge, where a period begins or ends. A replay is
    // as exact as the host's reads; so every period holds the same reports in both runs.
    Records r;
    r.push_back(syn(0));
    add_button(r, kMainScreenUs + ms(100), BTN_LEFT, true);
    add_button(r, kMainScreenUs + ms(150), BTN_LEFT, false);
    const std::uint64_t noon = host::headless::HeadlessHost::Options{}.time_of_day_at_start_us;
    int i = 0;
    for (std::uint64_t edge = machine::next_tick_edge_us(noon + kMainScreenUs + ms(300)) - noon;
         edge < kMainScreenUs + ms(2300); edge = machine::next_tick_edge_us(noon + edge) - noon) {
        for (int j = 0; j < 55; ++j, ++i) {
            const auto t = static_cast<std::int64_t>(edge) + 300 + j * 1000;
            if (i == 500 || i == 520) add_button(r, t, BTN_MIDDLE, i == 500);
            else add_motion(r, t, i % 3 - 1, i % 2 ? 2 : -2);
        }
    }
    TempFile input(bytes_of(r));
    TempDir dir;
    const std::string path = (dir.path() / "mouse.rec").string();

    Outcome recorded;
    {
        auto source = host::evdev::select_mouse_source(input.path().c_str());
        SourcedRun run(*source);
        std::string error;
        auto recorder = host::evdev::ReportRecorder::create(path, error);
        ASSERT_TRUE(recorder) << error;
        watch(run.machine, run.host, recorded, recorder.get(), [&run] { return run.text(27, 22, 5); });
        script_keys(run.host);
        run.run();
        EXPECT_EQ(recorder->finish(), "");
    }
    EXPECT_EQ(recorded.reports.size(), static_cast<std::size_t>(i) + 2);
    expect_same(recorded, replay(path));
}

TEST(ReportRecording, OfTheTerminalsPointerReplaysItsMickeys) {
    // The terminal's absolute pointer: a click on "Report Rate" where the pointer is, then
    // motion across the screen at 27 reports a tick, away from the ticks' edges as above,
    // with the right button held a while.
    host::headless::HeadlessHost host;
    host.pointer_at(ms(500), 320, 100, 0);
    host.pointer_at(kMainScreenUs + ms(100), 320, 100, machine::kLeft);
    host.pointer_at(kMainScreenUs + ms(150), 320, 100, 0);
    const std::uint64_t noon = host::headless::HeadlessHost::Options{}.time_of_day_at_start_us;
    int i = 0;
    for (std::uint64_t edge = machine::next_tick_edge_us(noon + kMainScreenUs + ms(300)) - noon;
         edge < kMainScreenUs + ms(2300); edge = machine::next_tick_edge_us(noon + edge) - noon) {
        for (int j = 0; j < 27; ++j, ++i) {
            const std::uint8_t b = (i >= 300 && i < 340) ? machine::kRight : 0;
            host.pointer_at(edge + 300 + static_cast<std::uint64_t>(j) * 2000, 320 + (i % 40) - 20,
                            100 + (i % 10), b);
        }
    }
    script_keys(host);
    machine::Machine m(host.host());
    TempDir dir;
    const std::string path = (dir.path() / "terminal.rec").string();
    std::string error;
    auto recorder = host::evdev::ReportRecorder::create(path, error);
    ASSERT_TRUE(recorder) << error;
    Outcome recorded;
    auto text = [&m] { return testing_support::row_text(m.video().bytes(), 27, 22, 5); };
    watch(m, host, recorded, recorder.get(), text);
    app::run_mousetest(m);
    EXPECT_EQ(recorder->finish(), "");

    // A pointer one pixel across is one mickey, one pixel down two; the first report only
    // places the cursor.
    ASSERT_GT(recorded.reports.size(), 5u);
    EXPECT_EQ(recorded.reports[0].dx, 0);
    EXPECT_EQ(recorded.reports[4].dx, 1);
    EXPECT_EQ(recorded.reports[4].dy, 2);
    expect_same(recorded, replay(path));
}

TEST(ReportRecording, WritesOneFramePerReportWithTheButtonsThatChanged) {
    TempDir dir;
    const std::string path = (dir.path() / "frames.rec").string();
    std::string error;
    auto recorder = host::evdev::ReportRecorder::create(path, error);
    ASSERT_TRUE(recorder) << error;
    recorder->record(1'500'000, 3, -4, machine::kLeft | machine::kMiddle);
    recorder->record(2'000'001, 0, 0, machine::kMiddle | machine::kRight);
    recorder->record(2'000'002, 0, 5, machine::kMiddle | machine::kRight);
    ASSERT_EQ(recorder->finish(), "");

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Records want = {syn(0),
                    rel(1'500'000, REL_X, 3), rel(1'500'000, REL_Y, -4), key(1'500'000, BTN_LEFT, 1),
                    key(1'500'000, BTN_MIDDLE, 1), syn(1'500'000),
                    key(2'000'001, BTN_LEFT, 0), key(2'000'001, BTN_RIGHT, 1), syn(2'000'001),
                    rel(2'000'002, REL_Y, 5), syn(2'000'002)};
    EXPECT_EQ(bytes, bytes_of(want));
}

TEST(ReportRecording, AWriteErrorIsToldAtTheEnd) {
    // /dev/full takes the file open and refuses every write.
    std::string error;
    auto recorder = host::evdev::ReportRecorder::create("/dev/full", error);
    ASSERT_TRUE(recorder) << error;
    recorder->record(1000, 1, 1, 0);
    const std::string told = recorder->finish();
    EXPECT_NE(told.find("incomplete"), std::string::npos) << told;
    EXPECT_NE(told.find("No space"), std::string::npos) << told;
}

// A FIFO's reader that takes nothing, takes little, or goes away: finishing waits a bounded
// time, tells how many reports were not written, and a reader gone is an error, not SIGPIPE
// (which would end this test). Every report is either read or counted as not written.
enum class Reader { kTakesNothing, kSlow, kLeaves };

class RecordingIntoAFifo : public testing::TestWithParam<Reader> {};

TEST_P(RecordingIntoAFifo, FinishesInTimeAndCountsWhatWasNotWritten) {
    TempDir dir;
    const std::string path = (dir.path() / "mouse.fifo").string();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    host::evdev::UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    std::string error;
    auto recorder = host::evdev::ReportRecorder::create(path, error);
    ASSERT_TRUE(recorder) << error;

    // Far more than a pipe holds: 20,000 frames of REL_X and SYN_REPORT.
    constexpr int kReports = 20'000;
    std::string taken;
    std::atomic<bool> stop{false};
    std::thread slow;
    if (GetParam() == Reader::kSlow) {
        slow = std::thread([&] {
            char buf[480];
            while (!stop) {
                const ssize_t n = ::read(reader.get(), buf, sizeof buf);
                if (n > 0) taken.append(buf, static_cast<std::size_t>(n));
                ::poll(nullptr, 0, 20);
            }
        });
    }
    for (int i = 0; i < kReports / 2; ++i) recorder->record(static_cast<std::uint64_t>(i) * 125, 1, 0, 0);
    if (GetParam() == Reader::kLeaves) reader.reset();
    for (int i = kReports / 2; i < kReports; ++i) recorder->record(static_cast<std::uint64_t>(i) * 125, 1, 0, 0);

    const auto start = std::chrono::steady_clock::now();
    const std::string told = recorder->finish(std::chrono::milliseconds(200));
    const auto took = std::chrono::steady_clock::now() - start;
    stop = true;
    if (slow.joinable()) slow.join();
    EXPECT_LT(took, std::chrono::seconds(2)) << "the way out is not held";

    const std::string why = GetParam() == Reader::kLeaves ? "its reader went away" : "its reader did not take them";
    EXPECT_NE(told.find("the recording " + path + " is incomplete, "), std::string::npos) << told;
    EXPECT_NE(told.find(" reports were not written: " + why), std::string::npos) << told;
    if (reader) {
        char buf[65536];
        for (ssize_t n; (n = ::read(reader.get(), buf, sizeof buf)) > 0;) taken.append(buf, static_cast<std::size_t>(n));
    }
    // The frames that arrived whole, the start marker apart, and those told as not written.
    std::uint64_t whole = 0;
    for (std::size_t at = 0; at + sizeof(input_event) <= taken.size(); at += sizeof(input_event)) {
        input_event e{};
        std::memcpy(&e, taken.data() + at, sizeof e);
        if (e.type == EV_SYN && e.code == SYN_REPORT && at > 0) ++whole;
    }
    const std::uint64_t not_written = std::stoull(told.substr(told.find(", ") + 2));
    if (GetParam() == Reader::kLeaves) {
        // What the pipe held when its reader left is gone with it; what came after is counted.
        EXPECT_GE(not_written, static_cast<std::uint64_t>(kReports / 2)) << told;
        EXPECT_LT(not_written, static_cast<std::uint64_t>(kReports)) << told;
    } else {
        EXPECT_GT(not_written, 0u);
        EXPECT_EQ(whole + not_written, static_cast<std::uint64_t>(kReports)) << told;
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, RecordingIntoAFifo,
                         testing::Values(Reader::kTakesNothing, Reader::kSlow, Reader::kLeaves),
                         [](const testing::TestParamInfo<Reader>& p) {
                             switch (p.param) {
                                 case Reader::kTakesNothing: return "TakesNothing";
                                 case Reader::kSlow: return "Slow";
                                 case Reader::kLeaves: return "Leaves";
                             }
                             return "";
                         });

TEST(ReportRecording, AFileThatCannotBeCreatedSaysWhy) {
    std::string error;
    EXPECT_FALSE(host::evdev::ReportRecorder::create("/nonexistent-dir/x.rec", error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
