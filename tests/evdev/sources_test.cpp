// The sources: recordings replayed at the pace of their timestamps (files and FIFOs), a
// device-like descriptor that goes away, and the choice of source with its failure messages.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include <tuple>

#include "host/evdev/mouse_source.h"
#include "host/evdev/source_select.h"
#include "fake_device.h"
#include "fake_tree.h"
#include "records.h"

namespace {

using namespace evdev_test;
using host::evdev::DeviceSource;
using host::evdev::EvdevMouseSource;
using host::evdev::RecordingSource;
using host::evdev::select_mouse_source;
using host::UniqueFd;

std::unique_ptr<EvdevMouseSource> recording_of(const TempFile& file) {
    auto s = select_mouse_source(file.path().c_str());
    EXPECT_NE(dynamic_cast<RecordingSource*>(s.get()), nullptr) << s->message();
    return s;
}

TEST(Recording, ReplaysAtThePaceOfItsTimestamps) {
    // Recorded 5 s after some boot; 10 ms and 25 ms apart.
    Records r;
    add_motion(r, 5'000'000, 1, 0);
    add_motion(r, 5'010'000, 2, 0);
    add_motion(r, 5'035'000, 3, 0);
    TempFile file(bytes_of(r));
    auto s = recording_of(file);
    ASSERT_EQ(s->mouse_buttons(), 3);
    ReportLog log;

    const std::uint64_t start = 7'000'000;  // host clock when replay starts
    s->read_ready(log, start);
    EXPECT_EQ(log.reports, (std::vector<Report>{{1, 0, 0}}));
    // Waiting for the next report's time, not for the descriptor (a file is always readable).
    EXPECT_EQ(s->fd(), -1);
    EXPECT_EQ(s->deadline_us(), start + 10'000);

    s->read_ready(log, start + 9'999);
    EXPECT_EQ(log.reports.size(), 1u);
    s->read_ready(log, start + 10'000);
    EXPECT_EQ(log.reports.size(), 2u);
    EXPECT_EQ(s->deadline_us(), start + 35'000);

    // Late: the due report comes at once; then the end of the recording.
    s->read_ready(log, start + 90'000);
    EXPECT_EQ(log.reports, (std::vector<Report>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    auto* rec = dynamic_cast<RecordingSource*>(s.get());
    EXPECT_TRUE(rec->ended());
    EXPECT_EQ(s->fd(), -1);
    EXPECT_EQ(s->deadline_us(), std::nullopt);
    EXPECT_EQ(s->mouse_buttons(), 3);  // still a mouse, a still one
    EXPECT_TRUE(s->message().empty());
}

TEST(Recording, AClockSetBackPlaysOnFromTheReportBeforeAtItsPace) {
    // A wall clock set back 6 s between the first report and the second.
    Records r;
    add_motion(r, 9'000'000, 1, 0);
    add_motion(r, 3'000'000, 0, 1);
    add_motion(r, 3'000'500, 1, 1);
    TempFile file(bytes_of(r));
    auto s = recording_of(file);
    ReportLog log;
    s->read_ready(log, 100);
    EXPECT_EQ(log.reports, (std::vector<Report>{{1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(s->deadline_us(), 600u);  // 500 us after the report before, not 6 s later
}

TEST(Recording, LostRecordsInventNothing) {
    Records r;
    add_motion(r, 0, 4, 0);
    r.push_back(rel(1, REL_X, 50));
    r.push_back(dropped(1));
    r.push_back(rel(1, REL_Y, 50));
    r.push_back(key(1, BTN_LEFT, 1));  // lost with the rest
    r.push_back(syn(1));
    add_motion(r, 3, 0, -2);
    TempFile file(bytes_of(r));
    auto s = recording_of(file);
    ReportLog log;
    s->read_ready(log, 0);
    s->read_ready(log, 100);  // past the last timestamp
    EXPECT_EQ(log.reports, (std::vector<Report>{{4, 0, 0}, {0, -2, 0}}));
    EXPECT_TRUE(dynamic_cast<RecordingSource*>(s.get())->ended());
    EXPECT_FALSE(s->failed());
}

TEST(Recording, AFileThatIsNoRecordingEmptyOrCutShortIsRefusedWithTheReason) {
    Records r;
    add_motion(r, 0, 4, 0);
    add_motion(r, 1000, 4, 0);
    const std::string raw = bytes_of(r);
    const std::string evemu = "# EVEMU 1.3\nN: Mouse\nE: 0.000000 0002 0000 4\nE: 0.000000 0000 0000 0\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"text", "This is a text file, not a recording at all.\n", "no valid time stamp"},
        {"empty", "", "it is empty"},
        {"raw cut short before a whole record", raw.substr(0, 5), "bytes into a record"},
        {"no such type", raw + bytes_of({ev(2, 0x7777, REL_X, 99)}), "event type 30583"},
        {"evemu cut short", evemu.substr(0, evemu.size() - 4), "ends inside line 4"},
        {"evemu bad line", evemu + "E: 0.1 zz 0000 0\n", "line 5 is not an event line"},
        {"evemu without events", "# EVEMU 1.3\nN: Mouse\n", "holds no event"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.bytes);
        const auto s = select_mouse_source(file.path().c_str());
        EXPECT_EQ(dynamic_cast<RecordingSource*>(s.get()), nullptr);
        EXPECT_TRUE(s->failed());
        EXPECT_NE(s->message().find("not a recording: "), std::string::npos) << s->message();
        EXPECT_NE(s->message().find(c.says), std::string::npos) << s->message();
    }
    TempFile good(evemu);
    const auto s = select_mouse_source(good.path().c_str());
    ASSERT_NE(dynamic_cast<RecordingSource*>(s.get()), nullptr) << s->message();
    EXPECT_EQ(s->device_name(), "Mouse");
    ReportLog log;
    s->read_ready(log, 0);
    EXPECT_EQ(log.reports, (std::vector<Report>{{4, 0, 0}}));
}

TEST(Recording, ALastRecordCutShortIsLeftOutWithANoteAtTheEnd) {
    Records r;
    add_motion(r, 0, 4, 0);
    add_motion(r, 1000, 0, -2);
    TempFile file(bytes_of(r) + std::string(7, '\0'));
    auto s = recording_of(file);
    ReportLog log;
    s->read_ready(log, 0);
    s->read_ready(log, 2000);
    EXPECT_EQ(log.reports, (std::vector<Report>{{4, 0, 0}, {0, -2, 0}}));
    EXPECT_TRUE(dynamic_cast<RecordingSource*>(s.get())->ended());
    EXPECT_FALSE(s->failed());
    EXPECT_NE(s->message().find(": its last record is cut short (7 of 24 bytes), left out"), std::string::npos)
        << s->message();
}

TEST(Recording, ButtonsHeldAtTheEndAreReleased) {
    Records r;
    add_button(r, 0, BTN_RIGHT, true);
    TempFile file(bytes_of(r));
    auto s = recording_of(file);
    ReportLog log;
    s->read_ready(log, 0);
    EXPECT_EQ(log.reports, (std::vector<Report>{{0, 0, 2}, {0, 0, 0}}));
}

class Fifo : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (dir_.path() / "mouse.rec").string();
        ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
        source_ = select_mouse_source(path_.c_str());
        ASSERT_NE(dynamic_cast<RecordingSource*>(source_.get()), nullptr) << source_->message();
    }
    UniqueFd open_writer() {
        return UniqueFd(::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    }
    bool ended() const { return dynamic_cast<RecordingSource*>(source_.get())->ended(); }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<EvdevMouseSource> source_;
    ReportLog log_;
};

TEST_F(Fifo, WaitsForItsWriterThenPlaysUntilTheWriterLeaves) {
    // No writer yet: the FIFO reads as end of file, which is not the end of the recording.
    source_->read_ready(log_, 0);
    EXPECT_FALSE(ended());
    EXPECT_GE(source_->fd(), 0);

    UniqueFd writer = open_writer();
    ASSERT_TRUE(writer);
    source_->read_ready(log_, 10);  // a writer with nothing written yet
    EXPECT_FALSE(ended());
    Records r;
    add_motion(r, 1'000'000, -3, 0);
    add_motion(r, 1'001'000, 0, 3);
    const std::string bytes = bytes_of(r);
    // Half a report first: nothing until the rest of its records arrive.
    ASSERT_EQ(::write(writer.get(), bytes.data(), 30), 30);
    source_->read_ready(log_, 20);
    EXPECT_TRUE(log_.reports.empty());
    ASSERT_EQ(::write(writer.get(), bytes.data() + 30, bytes.size() - 30),
              static_cast<ssize_t>(bytes.size() - 30));
    source_->read_ready(log_, 30);
    EXPECT_EQ(log_.reports, (std::vector<Report>{{-3, 0, 0}}));
    EXPECT_EQ(source_->deadline_us(), 20u + 1'000);  // replay started with the first record

    writer.reset();
    source_->read_ready(log_, 5'000);
    EXPECT_EQ(log_.reports, (std::vector<Report>{{-3, 0, 0}, {0, 3, 0}}));
    EXPECT_TRUE(ended());
}

TEST_F(Fifo, AWriterThatLeavesWithoutDataEndsItAsAFailure) {
    open_writer().reset();
    source_->read_ready(log_, 0);
    EXPECT_TRUE(ended());
    EXPECT_TRUE(log_.reports.empty());
    EXPECT_TRUE(source_->failed());
    EXPECT_NE(source_->message().find("it is empty"), std::string::npos) << source_->message();
}

TEST_F(Fifo, GarbageEndsItAsAFailure) {
    UniqueFd writer = open_writer();
    ASSERT_TRUE(writer);
    Records r;
    add_motion(r, 0, 1, 0);
    const std::string bytes = bytes_of(r) + std::string(24, '\xff');
    ASSERT_EQ(::write(writer.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    writer.reset();
    source_->read_ready(log_, 0);
    source_->read_ready(log_, 10);
    EXPECT_TRUE(ended());
    EXPECT_TRUE(source_->failed());
    EXPECT_NE(source_->message().find("not a recording"), std::string::npos) << source_->message();
}

// A pipe stands in for an event device: same records, and end of file when it goes away.
TEST(Device, ReportsAsTheyComeThenAStillMouseWhenUnplugged) {
    Pipe pipe;
    DeviceSource s(std::move(pipe.read_end), "/dev/input/event7", relative_caps(3));
    ASSERT_GE(s.fd(), 0);
    ReportLog log;
    s.read_ready(log, 0);  // nothing yet
    Records r;
    add_motion(r, 0, 2, 2);
    add_button(r, 0, BTN_LEFT, true);
    // Lost events: a pipe cannot be asked for its buttons, so the left button stays held.
    r.push_back(dropped(1));
    r.push_back(rel(1, REL_X, 30));
    r.push_back(syn(1));
    const std::string bytes = bytes_of(r);
    pipe.write(bytes.substr(0, 50));
    s.read_ready(log, 0);
    pipe.write(bytes.substr(50));
    s.read_ready(log, 0);
    EXPECT_EQ(log.reports, (std::vector<Report>{{2, 2, 0}, {0, 0, 1}}));

    pipe.write_end.reset();  // unplugged
    s.read_ready(log, 0);
    EXPECT_TRUE(s.unplugged());
    EXPECT_EQ(s.fd(), -1);
    EXPECT_EQ(log.reports.back(), (Report{0, 0, 0}));  // the held button comes up
    EXPECT_EQ(s.mouse_buttons(), 3);
    EXPECT_NE(s.message().find("/dev/input/event7"), std::string::npos) << s.message();
    s.read_ready(log, 0);  // nothing more, nothing crashes
    EXPECT_EQ(log.reports.size(), 3u);
}

// A device behind a pipe with its ioctls faked: the clock asked for, every report to the
// observers with the kernel's stamps, lost events counted and the buttons read back.
TEST(Device, ReportsGoToTheObserversAndLostEventsAreReadBack) {
    Pipe pipe;
    FakeIoctls io;
    io.any() = relative_mouse();
    const auto caps = host::evdev::probe_capabilities(pipe.read_end.get(), io);
    ASSERT_TRUE(caps.is_relative_mouse());
    DeviceSource s(std::move(pipe.read_end), "/dev/input/event5", caps, io);
    EXPECT_EQ(io.any().clocks_set, (std::vector<clockid_t>{CLOCK_MONOTONIC}));
    EXPECT_TRUE(s.monotonic_time());
    EXPECT_FALSE(s.absolute_axes());
    DeviceReportLog reports;
    s.add_observer(reports);
    ReportLog log;

    const Records wheel = {rel(1'000, REL_WHEEL, 1), rel(1'000, REL_WHEEL_HI_RES, 120), syn(1'000)};
    const Records side = {ev(2'000, EV_MSC, MSC_SCAN, 0x90004), key(2'000, BTN_SIDE, 1), syn(2'000)};
    Records r = wheel;
    r.insert(r.end(), side.begin(), side.end());
    add_button(r, 3'000, BTN_LEFT, true);
    // The left release and a right press are lost: the device says the right is held.
    r.push_back(rel(4'000, REL_X, 5));
    r.push_back(dropped(4'000));
    r.push_back(key(4'500, BTN_LEFT, 0));
    r.push_back(syn(4'500));
    io.any().held = {BTN_RIGHT, BTN_SIDE};
    pipe.write(bytes_of(r));
    s.read_ready(log, 0);

    EXPECT_EQ(log.reports, (std::vector<Report>{{0, 0, 1}, {0, 0, 2}}));
    Records press;
    add_button(press, 3'000, BTN_LEFT, true);
    EXPECT_EQ(reports.reports,
              (std::vector<Events>{events_of(wheel), events_of(side), events_of(press),
                                  events_of({dropped(4'000)}),
                                  events_of({key(4'500, BTN_LEFT, 0), key(4'500, BTN_RIGHT, 1), syn(4'500)})}));
    EXPECT_EQ(s.dropped_count(), 1u);

    // Unplugged with buttons held: the observers hear them come up too.
    pipe.write_end.reset();
    s.read_ready(log, 0);
    ASSERT_TRUE(s.unplugged());
    EXPECT_EQ(log.reports.back(), (Report{0, 0, 0}));
    const Events& last = reports.reports.back();
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(std::tuple(last[0].code, last[0].value, last[1].code, last[1].value, last[2].type),
              std::tuple(BTN_RIGHT, 0, BTN_SIDE, 0, EV_SYN));
}

// A virtual machine's tablet: its axes are mapped onto the 640 x 200 virtual screen and it
// reports where it points, as a terminal's pointer does; its first report is where it was.
TEST(Device, AnAbsolutePointerReportsItsPlaceOnTheScreen) {
    Pipe pipe;
    FakeIoctls io;
    io.any() = usb_tablet(16384, 16384);
    const auto caps = host::evdev::probe_capabilities(pipe.read_end.get(), io);
    ASSERT_TRUE(caps.absolute());
    EXPECT_EQ(caps.buttons(), 3);
    DeviceSource s(std::move(pipe.read_end), "tablet", caps, io);
    ASSERT_TRUE(s.absolute_axes());
    // As the entry point asks any source, for the recording's first frame.
    const host::evdev::EvdevMouseSource& any = s;
    EXPECT_TRUE(any.absolute_axes());
    ReportLog log;
    Records r;
    add_button(r, 0, BTN_LEFT, true);  // pressed where it was at open: the centre
    r.push_back(abs_ev(1, ABS_X, 0));
    r.push_back(abs_ev(1, ABS_Y, 32767));
    r.push_back(syn(1));
    r.push_back(abs_ev(2, ABS_X, 32767));
    r.push_back(syn(2));
    r.push_back(abs_ev(3, ABS_X, 32767));  // no change: no report
    r.push_back(syn(3));
    r.push_back(rel(4, REL_WHEEL, -1));  // the wheel alone: no report
    r.push_back(syn(4));
    pipe.write(bytes_of(r));
    s.read_ready(log, 0);
    EXPECT_TRUE(log.reports.empty());  // no mickeys from an absolute pointer
    EXPECT_EQ(log.pointers, (std::vector<Report>{{320, 100, 1}, {0, 199, 1}, {639, 199, 1}}));

    // A loss: the place is read back from the device.
    io.any().axes[ABS_X].value = 8192;
    io.any().axes[ABS_Y].value = 32767;
    io.any().held = {};
    pipe.write(bytes_of({dropped(5), syn(5)}));
    s.read_ready(log, 0);
    EXPECT_EQ(log.pointers.back(), (Report{160, 199, 0}));
}

TEST(Device, ButtonCountFollowsTheMiddleButton) {
    Pipe two, three;
    EXPECT_EQ(DeviceSource(std::move(two.read_end), "two", relative_caps(2)).mouse_buttons(), 2);
    EXPECT_EQ(DeviceSource(std::move(three.read_end), "three", relative_caps(3)).mouse_buttons(), 3);
}

// The kernel, asked directly, says the device found is a mouse with the buttons counted.
TEST(Device, ARealMouseIfThisMachineHasOne) {
    auto s = host::evdev::find_mouse("/dev/input");
    if (s->mouse_buttons() == 0)
        GTEST_SKIP() << "no usable mouse under /dev/input on this machine: " << s->message();
    auto has = [&](unsigned type, unsigned code) {
        unsigned char bits[KEY_MAX / 8 + 1] = {};
        return ::ioctl(s->fd(), EVIOCGBIT(type, sizeof bits), bits) >= 0 &&
               (bits[code / 8] >> (code % 8) & 1) != 0;
    };
    // A relative mouse, or an absolute pointer when the machine has none (a virtual machine's).
    const bool relative = has(EV_REL, REL_X) && has(EV_REL, REL_Y);
    EXPECT_TRUE(relative || (has(EV_ABS, ABS_X) && has(EV_ABS, ABS_Y))) << s->message();
    EXPECT_TRUE(has(EV_KEY, BTN_LEFT) || (!relative && has(EV_KEY, BTN_TOUCH))) << s->message();
    EXPECT_EQ(s->mouse_buttons(), has(EV_KEY, BTN_MIDDLE) ? 3 : 2);
    // The kernel took the request for monotonic time stamps.
    const auto* device = dynamic_cast<DeviceSource*>(s.get());
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->monotonic_time());
}

// ---- Choosing the source

TEST(Select, UnsetOrEmptyMeansTheTerminal) {
    EXPECT_EQ(select_mouse_source(nullptr), nullptr);
    EXPECT_EQ(select_mouse_source(""), nullptr);
}

void expect_no_mouse(const std::unique_ptr<EvdevMouseSource>& s, const std::string& says) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mouse_buttons(), 0);
    EXPECT_EQ(s->fd(), -1);
    EXPECT_EQ(s->message().rfind("mousetest: ", 0), 0u) << s->message();
    EXPECT_NE(s->message().find(says), std::string::npos) << s->message();
}

TEST(Select, UnusableSourcesSayWhy) {
    TempDir dir;
    const std::string missing = (dir.path() / "event99").string();
    expect_no_mouse(select_mouse_source(missing.c_str()), missing + ": no such device");
    expect_no_mouse(select_mouse_source("/dev/null"), "/dev/null: not an input event device");
    expect_no_mouse(select_mouse_source(dir.path().c_str()),
                    "neither an input device nor a recording");
    expect_no_mouse(select_mouse_source("evdev", dir.path()),
                    "no mouse found under " + dir.path().string());
}

// What choosing this path as the mouse says, asked as an unprivileged user (the user nobody
// when this process runs as root, whose right to read any file would open it anyway). Empty
// when the child could not give up root.
std::optional<std::string> said_unprivileged(const std::string& path) {
    return as_nobody([&path] {
        const auto s = select_mouse_source(path.c_str());
        if (s == nullptr) return std::string("(the terminal's mouse)");
        if (s->mouse_buttons() != 0 || s->fd() != -1) return "(a usable source) " + s->message();
        return s->message();
    });
}

TEST(Select, PermissionDeniedSaysWhatAccessIsMissing) {
    TempFile file(bytes_of({syn(0)}));
    // Only the file's own mode refuses it: its directory is open to everyone.
    ASSERT_EQ(::chmod(file.path().c_str(), 0), 0);
    ASSERT_EQ(::chmod(std::filesystem::path(file.path()).parent_path().c_str(), 0755), 0);
    if (::geteuid() != 0 && ::access(file.path().c_str(), R_OK) == 0)
        GTEST_SKIP() << "running with the right to read any file: a mode 000 file is still "
                        "readable, so permission cannot be denied here";
    const auto said = said_unprivileged(file.path());
    if (!said) GTEST_SKIP() << "running as root where root cannot become the user nobody";
    EXPECT_EQ(*said, "mousetest: " + file.path() + ": permission denied (read access to the file is needed)");
}

TEST(Select, PermissionMessagesTellHowAccessIsUsuallyGot) {
    using host::evdev::open_failure_message;
    const std::string device = open_failure_message("/dev/input/event3", EACCES, true);
    EXPECT_EQ(device.rfind("mousetest: /dev/input/event3: permission denied", 0), 0u) << device;
    EXPECT_NE(device.find("'input' group"), std::string::npos) << device;
    EXPECT_NE(open_failure_message("/dev/input/event3", EPERM, true).find("'input' group"),
              std::string::npos);
    EXPECT_EQ(open_failure_message("rec", EACCES, false).find("group"), std::string::npos);
}

// Which devices are mice: a relative mouse is taken first, an absolute pointer when there is
// none; a touchpad is neither, and the reason given names both kinds.
TEST(Select, ARelativeMouseFirstThenAnAbsolutePointer) {
    struct SelectCase {
        const char* name;
        std::vector<std::pair<const char*, FakeDevice>> devices;
        const char* chosen;  // nullptr: none
    };
    FakeDevice keyboard;
    keyboard.can(EV_KEY, KEY_A);
    const SelectCase cases[] = {
        {"a tablet before a mouse in order", {{"event1", usb_tablet()}, {"event2", relative_mouse()}}, "event2"},
        {"a tablet alone", {{"event1", keyboard}, {"event3", usb_tablet()}}, "event3"},
        {"a touchscreen alone", {{"event4", touchscreen(4096, 4096)}}, "event4"},
        {"a touchpad is not a pointer", {{"event1", touchpad()}, {"event2", keyboard}}, nullptr},
        {"axes without a range", {{"event1", FakeDevice(usb_tablet()).axis(ABS_X, 0, 0)}}, nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FakeIoctls io;
        for (const auto& [name, device] : c.devices) {
            dir.write(name, "");
            io.device(name) = device;
        }
        auto s = select_mouse_source("evdev", dir.path(), io);
        auto* device = dynamic_cast<DeviceSource*>(s.get());
        if (c.chosen == nullptr) {
            EXPECT_EQ(device, nullptr) << c.name;
            EXPECT_NE(s->message().find("relative X and Y motion and a left button, or absolute X "
                                        "and Y with a left button or touch"),
                      std::string::npos)
                << c.name << ": " << s->message();
            continue;
        }
        ASSERT_NE(device, nullptr) << c.name << ": " << s->message();
        const int fd = device->fd();
        EXPECT_EQ(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename(),
                  c.chosen)
            << c.name;
    }
    // Named by path, a touchpad is refused with both kinds named.
    TempDir dir;
    FakeIoctls io;
    dir.write("event1", "");
    io.device("event1") = touchpad();
    auto s = host::evdev::open_device((dir.path() / "event1").string(), io);
    expect_no_mouse(s, "not a mouse (it has neither relative X and Y motion with a left button nor "
                       "absolute X and Y with a left button or touch)");
}

TEST(Select, CandidatesPreferMouseIdsThenEventNumbers) {
    TempDir dir;
    namespace fs = std::filesystem;
    for (const char* name : {"event10", "event2", "event1", "mouse0", "eventx", "mice"})
        dir.write(name, "");
    fs::create_directory(dir.path() / "by-id");
    fs::create_symlink("../event10", dir.path() / "by-id" / "usb-Maker_Mouse-event-mouse");
    fs::create_symlink("../event2", dir.path() / "by-id" / "usb-Maker_Keyboard-event-kbd");
    fs::create_symlink("../event1", dir.path() / "by-id" / "usb-Maker_Mouse-if01-event-mouse");
    fs::create_symlink("../gone", dir.path() / "by-id" / "usb-Broken-event-mouse");
    const fs::path real = fs::canonical(dir.path());
    EXPECT_EQ(host::evdev::mouse_candidates(dir.path()),
              (std::vector<fs::path>{real / "event10", real / "event1", real / "event2"}));
    // None of them is an event device: no mouse, and no permission was refused.
    auto s = select_mouse_source("evdev", dir.path());
    expect_no_mouse(s, "no mouse found");
    EXPECT_EQ(s->message().find("permission"), std::string::npos) << s->message();
}

}  // namespace
