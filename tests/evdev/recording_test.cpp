// Recording the reports of the mouse source and replaying the file as the mouse: the replay
// gives the driver the same reports at the same times, so positions, buttons and the
// "Report Rate" figures come out the same, and gives its observers every event recorded at
// its time. Also the records themselves, the axes of an absolute pointer, and write errors.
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
#include "host/mouse_event_tally.h"
#include "machine/tick_clock.h"
#include "fake_device.h"
#include "records.h"
#include "sourced_run.h"
#include "support/screen_text.h"
#include "terminal_script.h"

namespace {

using namespace evdev_test;

constexpr std::int64_t ms(std::int64_t v) { return v * 1000; }
constexpr std::int64_t kMainScreenUs = ms(3000);

struct Seen {
    std::uint64_t t_us;
    int dx, dy;
    std::uint8_t buttons;
};

// What one run showed: every report the driver was given, where the cursor stood when each
// was read, and each figure "Report Rate" showed.
struct Outcome {
    std::vector<Seen> reports;
    std::vector<std::pair<int, int>> positions;
    std::vector<std::string> rates;
};

// Watches a run: the reports the machine is given for its driver, each with the time of the
// read that brought it.
void watch(SourcedRun& run, Outcome& out, const std::function<std::string()>& rate_field) {
    machine::Machine& m = run.machine;
    run.tap.on_report = [&m, &run, &out](int dx, int dy, std::uint8_t b) {
        out.reports.push_back({run.host.now_us(), dx, dy, b});
        // Where the cursor stands when the report is read.
        out.positions.push_back({m.mouse().pixel_x(), m.mouse().pixel_y()});
    };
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

// A recorder whose time 0 is the headless host's, as the reports' stamps are in these runs.
std::unique_ptr<host::evdev::ReportRecorder> recorder_at(
    const std::string& path, const std::optional<host::evdev::AbsoluteAxes>& axes = std::nullopt) {
    std::string error;
    auto recorder = host::evdev::ReportRecorder::create(path, error, axes);
    EXPECT_TRUE(recorder) << error;
    if (recorder) recorder->set_start_us(0);
    return recorder;
}

// Replays a recording through the program, its reports stamped by the headless host's clock.
Outcome replay(const std::string& path, DeviceReportLog* reports = nullptr) {
    auto source = host::evdev::select_mouse_source(path.c_str());
    SourcedRun run(*source);
    source->set_stamp_clock([&run] { return static_cast<std::int64_t>(run.host.now_us()); });
    if (reports) source->add_observer(*reports);
    Outcome out;
    watch(run, out, [&run] { return run.text(27, 22, 5); });
    script_keys(run.host);
    run.run();
    return out;
}

// Reports with their times made relative to the first report's, which is dropped: a replay's
// first report marks the start.
std::vector<Events> after_start(const std::vector<Events>& reports) {
    std::vector<Events> out;
    if (reports.empty()) return out;
    const std::int64_t start = reports.front().front().t_us;
    for (std::size_t i = 1; i < reports.size(); ++i) {
        Events f = reports[i];
        for (Event& e : f) e.t_us -= start;
        out.push_back(f);
    }
    return out;
}

// A driver's report that neither moves nor changes a button is a report with nothing in it,
// which a replay passes over: it makes no event and leaves the cursor where it was.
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
        // The same pace: each report within a frame of where it was (a stream is read a frame's
        // worth at a time, and a report takes the time of the read that brought it).
        EXPECT_NEAR(static_cast<double>(a.t_us), static_cast<double>(b.t_us),
                    static_cast<double>(machine::Machine::kFrameUs + 50))
            << "report " << i;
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
        source->set_stamp_clock([&run] { return static_cast<std::int64_t>(run.host.now_us()); });
        auto recorder = recorder_at(path);
        ASSERT_TRUE(recorder);
        source->add_observer(*recorder);
        watch(run, recorded, [&run] { return run.text(27, 22, 5); });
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
    ScriptedTerminalMouse terminal;
    terminal.pointer_at(ms(500), 320, 100, 0);
    terminal.pointer_at(kMainScreenUs + ms(100), 320, 100, machine::kLeft, false);
    terminal.pointer_at(kMainScreenUs + ms(150), 320, 100, 0, false);
    const std::uint64_t noon = host::headless::HeadlessHost::Options{}.time_of_day_at_start_us;
    int i = 0;
    for (std::uint64_t edge = machine::next_tick_edge_us(noon + kMainScreenUs + ms(300)) - noon;
         edge < kMainScreenUs + ms(2300); edge = machine::next_tick_edge_us(noon + edge) - noon) {
        for (int j = 0; j < 27; ++j, ++i) {
            const std::uint8_t b = (i >= 300 && i < 340) ? machine::kRight : 0;
            terminal.pointer_at(edge + 300 + static_cast<std::uint64_t>(j) * 2000,
                                320 + (i % 40) - 20, 100 + (i % 10), b);
        }
    }
    TempDir dir;
    const std::string path = (dir.path() / "terminal.rec").string();
    auto recorder = recorder_at(path);
    ASSERT_TRUE(recorder);
    terminal.mouse().add_observer(*recorder);
    SourcedRun run(terminal);
    Outcome recorded;
    watch(run, recorded, [&run] { return run.text(27, 22, 5); });
    script_keys(run.host);
    run.run();
    EXPECT_EQ(recorder->finish(), "");

    // A pointer one pixel across is one mickey, one pixel down two; the first report only
    // places the cursor.
    ASSERT_GT(recorded.reports.size(), 5u);
    EXPECT_EQ(recorded.reports[0].dx, 0);
    EXPECT_EQ(recorded.reports[4].dx, 1);
    EXPECT_EQ(recorded.reports[4].dy, 2);
    expect_same(recorded, replay(path));
}

// The round trip of every event: a device-like source (a mouse behind a pipe with its ioctls
// faked, with wheels, side buttons, scan codes, the device's own time stamps and a loss) and
// the terminal (wheel steps and buttons 8-11 among its reports) are recorded, replayed, and
// the replay's observers get every event at its time, while its driver gets what the
// recorded run's driver got.
TEST(ReportRecording, KeepsEveryEventOfADeviceAndOfTheTerminal) {
    TempDir dir;
    // The device: reports written into its pipe at chosen times, stamped as the kernel would.
    Records device_reports;
    const std::int64_t t0 = kMainScreenUs + ms(100);
    device_reports.push_back(ev(t0, EV_MSC, MSC_SCAN, 0x90004));
    device_reports.push_back(key(t0, BTN_SIDE, 1));
    device_reports.push_back(syn(t0));
    device_reports.push_back(rel(t0 + 8'000, REL_WHEEL, 1));
    device_reports.push_back(rel(t0 + 8'000, REL_WHEEL_HI_RES, 120));
    device_reports.push_back(syn(t0 + 8'000));
    device_reports.push_back(rel(t0 + 9'000, REL_HWHEEL_HI_RES, -60));
    device_reports.push_back(ev(t0 + 9'000, EV_MSC, MSC_TIMESTAMP, 9'000));
    device_reports.push_back(syn(t0 + 9'000));
    add_motion(device_reports, t0 + 17'000, 5, -3);
    add_button(device_reports, t0 + 25'000, BTN_LEFT, true);
    device_reports.push_back(dropped(t0 + 30'000));
    device_reports.push_back(key(t0 + 31'000, BTN_LEFT, 0));
    device_reports.push_back(syn(t0 + 31'000));
    add_button(device_reports, t0 + 40'000, BTN_SIDE, false);
    add_motion(device_reports, t0 + 48'000, -2, 0);
    const std::string device_path = (dir.path() / "device.rec").string();
    DeviceReportLog device_seen;
    Outcome device_recorded;
    {
        Pipe pipe;
        FakeIoctls io;
        io.any() = relative_mouse();
        io.any().held = {BTN_SIDE};  // what the device says after the loss: the left is up
        const auto caps = host::evdev::probe_capabilities(pipe.read_end.get(), io);
        host::evdev::DeviceSource device(std::move(pipe.read_end), "/dev/input/event3", caps, io);
        SourcedRun run(device);
        auto recorder = recorder_at(device_path);
        ASSERT_TRUE(recorder);
        device.add_observer(*recorder);
        device.add_observer(device_seen);
        watch(run, device_recorded, [&run] { return run.text(27, 22, 5); });
        const std::string bytes = bytes_of(device_reports);
        run.host.call_at(static_cast<std::uint64_t>(t0), [&] { pipe.write(bytes); });
        script_keys(run.host);
        run.run();
        EXPECT_EQ(recorder->finish(), "");
    }
    DeviceReportLog device_replayed;
    const Outcome device_replay = replay(device_path, &device_replayed);
    // The loss is its marker, then what the device said: the left button up.
    ASSERT_EQ(device_seen.reports.size(), 9u);
    EXPECT_EQ(device_seen.reports[5], events_of({dropped(t0 + 30'000)}));
    EXPECT_EQ(device_seen.reports[6], events_of({key(t0 + 31'000, BTN_LEFT, 0), syn(t0 + 31'000)}));
    EXPECT_EQ(after_start(device_replayed.reports), device_seen.reports);
    EXPECT_EQ(device_replay.reports.size(), device_recorded.reports.size());
    for (std::size_t i = 0; i < device_recorded.reports.size() && i < device_replay.reports.size(); ++i) {
        EXPECT_EQ(device_replay.reports[i].dx, device_recorded.reports[i].dx) << i;
        EXPECT_EQ(device_replay.reports[i].buttons, device_recorded.reports[i].buttons) << i;
    }

    // The terminal: reports, wheel steps and extra buttons, stamped when read.
    ScriptedTerminalMouse terminal;
    const std::uint64_t u0 = kMainScreenUs + ms(100);
    terminal.pointer_at(u0, 320, 100, 0);  // where the cursor stands after a reset
    for (int step = 0; step < 3; ++step) terminal.extra_at(u0 + 1000 + step * 100, 4, true);
    terminal.extra_at(u0 + 2000, 5, true);
    terminal.extra_at(u0 + 2000, 6, true);
    terminal.extra_at(u0 + 2500, 7, true);
    terminal.pointer_at(u0 + 3000, 328, 108, 0);
    for (int b = 8; b <= 11; ++b) terminal.extra_at(u0 + 4000 + b, b, true);
    terminal.pointer_at(u0 + 5000, 328, 108, machine::kMiddle, false);
    for (int b = 8; b <= 11; ++b) terminal.extra_at(u0 + 6000 + b, b, false);
    terminal.pointer_at(u0 + 7000, 320, 108, 0, false);
    const std::string terminal_path = (dir.path() / "terminal.rec").string();
    DeviceReportLog terminal_seen;
    host::MouseEventTally tally;
    Outcome terminal_recorded;
    {
        auto recorder = recorder_at(terminal_path);
        ASSERT_TRUE(recorder);
        terminal.mouse().add_observer(*recorder);
        terminal.mouse().add_observer(terminal_seen);
        terminal.mouse().add_observer(tally);
        SourcedRun run(terminal);
        watch(run, terminal_recorded, [&run] { return run.text(27, 22, 5); });
        script_keys(run.host);
        run.run();
        EXPECT_EQ(recorder->finish(), "");
    }
    EXPECT_EQ(tally.exit_lines(),
              (std::vector<std::string>{"mousetest: also seen: wheel 3 up 1 down 1 left 1 right, side button "
                                        "1 press, extra button 1 press, forward button 1 press, back button 1 press"}));
    DeviceReportLog terminal_replayed;
    const Outcome terminal_replay = replay(terminal_path, &terminal_replayed);
    ASSERT_EQ(terminal_seen.reports.size(), 18u);
    const auto at = [](const Events& f) { return f.front().t_us; };
    EXPECT_GE(at(terminal_seen.reports[1]), static_cast<std::int64_t>(u0 + 1000));  // stamped when read
    EXPECT_EQ(after_start(terminal_replayed.reports), terminal_seen.reports);
    // The driver saw the pointer's reports, and no wheel or extra button.
    ASSERT_EQ(terminal_recorded.reports.size(), 4u);
    EXPECT_EQ(terminal_replay.reports.size(), 3u);  // the first report placed the cursor only
    EXPECT_EQ(without_empty_reports(terminal_recorded).positions, terminal_replay.positions);
}

// A tablet's recording opens with its axes, so its replay puts the cursor where the tablet
// pointed, as the device did.
TEST(ReportRecording, OfAnAbsolutePointerKeepsItsAxes) {
    TempDir dir;
    const std::string path = (dir.path() / "tablet.rec").string();
    Pipe pipe;
    FakeIoctls io;
    io.any() = usb_tablet(16384, 8192);
    const auto caps = host::evdev::probe_capabilities(pipe.read_end.get(), io);
    host::evdev::DeviceSource device(std::move(pipe.read_end), "tablet", caps, io);
    ASSERT_TRUE(device.absolute_axes());
    auto recorder = recorder_at(path, device.absolute_axes());
    ASSERT_TRUE(recorder);
    device.add_observer(*recorder);
    ReportLog recorded;
    Records r;
    add_button(r, 1'000, BTN_LEFT, true);
    r.push_back(abs_ev(2'000, ABS_X, 32767));
    r.push_back(abs_ev(2'000, ABS_Y, 0));
    r.push_back(syn(2'000));
    add_button(r, 3'000, BTN_LEFT, false);
    pipe.write(bytes_of(r));
    device.read_ready(recorded, 0);
    ASSERT_EQ(recorder->finish(), "");

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Records start = {abs_ev(0, ABS_X, 0), abs_ev(0, ABS_X, 32767), abs_ev(0, ABS_X, 16384),
                           abs_ev(0, ABS_Y, 0), abs_ev(0, ABS_Y, 32767), abs_ev(0, ABS_Y, 8192), syn(0)};
    EXPECT_EQ(bytes, bytes_of(start) + bytes_of(r));

    auto source = host::evdev::select_mouse_source(path.c_str());
    DeviceReportLog replayed;
    source->add_observer(replayed);
    ReportLog log;
    source->read_ready(log, 0);
    source->read_ready(log, 10'000);
    EXPECT_EQ(log.pointers, recorded.pointers);
    EXPECT_EQ(log.pointers, (std::vector<Report>{{320, 50, 1}, {639, 0, 1}, {639, 0, 0}}));
    EXPECT_TRUE(log.reports.empty());
    // The axes are no events: the observers get the start as an empty report.
    ASSERT_EQ(replayed.reports.size(), 4u);
    EXPECT_EQ(replayed.reports[0].size(), 1u);
}

TEST(ReportRecording, WritesTheReportsAsGivenFromTheStart) {
    TempDir dir;
    const std::string path = (dir.path() / "reports.rec").string();
    std::string error;
    auto recorder = host::evdev::ReportRecorder::create(path, error);
    ASSERT_TRUE(recorder) << error;
    recorder->set_start_us(10'000'000);  // the reports' clock: a device's kernel stamps
    const Records first = {ev(11'500'000, EV_MSC, MSC_SCAN, 0x90001), rel(11'500'000, REL_X, 3),
                           rel(11'500'000, REL_Y, -4), key(11'500'000, BTN_LEFT, 1),
                           key(11'500'000, BTN_MIDDLE, 1), syn(11'500'000)};
    const Records second = {rel(12'000'001, REL_WHEEL, -1), rel(12'000'001, REL_WHEEL_HI_RES, -120),
                            key(12'000'001, BTN_TASK, 1), syn(12'000'001)};
    const Records early = {rel(9'000'000, REL_X, 1), syn(9'000'000)};  // before the start: at 0
    recorder->device_report(first);
    recorder->device_report(second);
    recorder->device_report(Records{dropped(12'500'000)});
    recorder->device_report(early);
    ASSERT_EQ(recorder->finish(), "");

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Records want = {syn(0),
                    ev(1'500'000, EV_MSC, MSC_SCAN, 0x90001), rel(1'500'000, REL_X, 3),
                    rel(1'500'000, REL_Y, -4), key(1'500'000, BTN_LEFT, 1),
                    key(1'500'000, BTN_MIDDLE, 1), syn(1'500'000),
                    rel(2'000'001, REL_WHEEL, -1), rel(2'000'001, REL_WHEEL_HI_RES, -120),
                    key(2'000'001, BTN_TASK, 1), syn(2'000'001),
                    dropped(2'500'000), syn(2'500'000), rel(0, REL_X, 1), syn(0)};
    EXPECT_EQ(bytes, bytes_of(want));
}

// A report of motion alone, as a test source gives it.
void record_motion(host::evdev::ReportRecorder& recorder, std::int64_t t_us, int dx) {
    recorder.device_report(Records{rel(t_us, REL_X, dx), syn(t_us)});
}

TEST(ReportRecording, AWriteErrorIsToldAtTheEnd) {
    // /dev/full takes the file open and refuses every write.
    std::string error;
    auto recorder = host::evdev::ReportRecorder::create("/dev/full", error);
    ASSERT_TRUE(recorder) << error;
    record_motion(*recorder, host::monotonic_now_us(), 1);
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
    host::UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    std::string error;
    auto recorder = host::evdev::ReportRecorder::create(path, error);
    ASSERT_TRUE(recorder) << error;

    // Far more than a pipe holds: 20,000 reports of REL_X and SYN_REPORT.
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
    recorder->set_start_us(0);
    for (int i = 0; i < kReports / 2; ++i) record_motion(*recorder, i * 125, 1);
    if (GetParam() == Reader::kLeaves) reader.reset();
    for (int i = kReports / 2; i < kReports; ++i) record_motion(*recorder, i * 125, 1);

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
    // The reports that arrived whole, the start marker apart, and those told as not written.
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
