// The sources: recordings replayed at the pace of their timestamps (files and FIFOs), a
// device-like descriptor that goes away, and the choice of source with its failure messages.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "host/evdev/mouse_source.h"
#include "host/evdev/source_select.h"
#include "records.h"

namespace {

using namespace evdev_test;
using host::evdev::DeviceSource;
using host::evdev::MouseSource;
using host::evdev::RecordingSource;
using host::evdev::select_mouse_source;
using host::evdev::UniqueFd;

std::unique_ptr<MouseSource> recording_of(const TempFile& file) {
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
    // Waiting for the next frame's time, not for the descriptor (a file is always readable).
    EXPECT_EQ(s->fd(), -1);
    EXPECT_EQ(s->deadline_us(), start + 10'000);

    s->read_ready(log, start + 9'999);
    EXPECT_EQ(log.reports.size(), 1u);
    s->read_ready(log, start + 10'000);
    EXPECT_EQ(log.reports.size(), 2u);
    EXPECT_EQ(s->deadline_us(), start + 35'000);

    // Late: the due frame comes at once; then the end of the recording.
    s->read_ready(log, start + 90'000);
    EXPECT_EQ(log.reports, (std::vector<Report>{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    auto* rec = dynamic_cast<RecordingSource*>(s.get());
    EXPECT_TRUE(rec->ended());
    EXPECT_EQ(s->fd(), -1);
    EXPECT_EQ(s->deadline_us(), std::nullopt);
    EXPECT_EQ(s->mouse_buttons(), 3);  // still a mouse, a still one
    EXPECT_TRUE(s->message().empty());
}

TEST(Recording, TimestampsGoingBackPlayAtOnceInOrder) {
    Records r;
    add_motion(r, 9'000'000, 1, 0);
    add_motion(r, 3'000'000, 0, 1);
    add_motion(r, 9'000'500, 1, 1);
    TempFile file(bytes_of(r));
    auto s = recording_of(file);
    ReportLog log;
    s->read_ready(log, 100);
    EXPECT_EQ(log.reports, (std::vector<Report>{{1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(s->deadline_us(), 600u);
}

TEST(Recording, TruncatedAndLostRecordsInventNothing) {
    Records r;
    add_motion(r, 0, 4, 0);
    r.push_back(rel(1, REL_X, 50));
    r.push_back(dropped(1));
    r.push_back(rel(1, REL_Y, 50));
    r.push_back(key(1, BTN_LEFT, 1));  // lost with the rest
    r.push_back(syn(1));
    r.push_back(ev(2, 0x7777, REL_X, 99));  // no such type
    add_motion(r, 3, 0, -2);
    std::string bytes = bytes_of(r) + bytes_of({rel(4, REL_X, 9), syn(4)}).substr(0, 30);
    TempFile file(bytes);
    auto s = recording_of(file);
    ReportLog log;
    s->read_ready(log, 0);
    s->read_ready(log, 100);  // past the last timestamp
    EXPECT_EQ(log.reports, (std::vector<Report>{{4, 0, 0}, {0, -2, 0}}));
    EXPECT_TRUE(dynamic_cast<RecordingSource*>(s.get())->ended());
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
    std::unique_ptr<MouseSource> source_;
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
    // Half a frame first: nothing until the rest of its records arrive.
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

TEST_F(Fifo, AWriterThatLeavesWithoutDataEndsIt) {
    open_writer().reset();
    source_->read_ready(log_, 0);
    EXPECT_TRUE(ended());
    EXPECT_TRUE(log_.reports.empty());
}

// A pipe stands in for an event device: same records, and end of file when it goes away.
TEST(Device, FramesAsTheyComeThenAStillMouseWhenUnplugged) {
    Pipe pipe;
    DeviceSource s(std::move(pipe.read_end), "/dev/input/event7", 3);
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

TEST(Device, ButtonCountFollowsTheMiddleButton) {
    Pipe two, three;
    EXPECT_EQ(DeviceSource(std::move(two.read_end), "two", 2).mouse_buttons(), 2);
    EXPECT_EQ(DeviceSource(std::move(three.read_end), "three", 3).mouse_buttons(), 3);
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
    EXPECT_TRUE(has(EV_REL, REL_X) && has(EV_REL, REL_Y)) << s->message();
    EXPECT_TRUE(has(EV_KEY, BTN_LEFT) && has(EV_KEY, BTN_RIGHT)) << s->message();
    EXPECT_EQ(s->mouse_buttons(), has(EV_KEY, BTN_MIDDLE) ? 3 : 2);
}

// ---- Choosing the source

TEST(Select, UnsetOrEmptyMeansTheTerminal) {
    EXPECT_EQ(select_mouse_source(nullptr), nullptr);
    EXPECT_EQ(select_mouse_source(""), nullptr);
}

void expect_no_mouse(const std::unique_ptr<MouseSource>& s, const std::string& says) {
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

// What choosing this path as the mouse says, asked as an unprivileged user: as the user
// nobody in a child when this process runs as root, whose right to read any file would open
// it anyway. Empty when the child could not give up root.
std::optional<std::string> said_unprivileged(const std::string& path) {
    const auto say = [&path] {
        const auto s = select_mouse_source(path.c_str());
        if (s == nullptr) return std::string("(the terminal's mouse)");
        if (s->mouse_buttons() != 0 || s->fd() != -1) return "(a usable source) " + s->message();
        return s->message();
    };
    if (::geteuid() != 0) return say();
    constexpr int kCannotGiveUpRoot = 3;
    int out[2];
    if (::pipe(out) != 0) return "(no pipe to the child)";
    const pid_t child = ::fork();
    if (child < 0) return "(no child)";
    if (child == 0) {
        ::close(out[0]);
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(kCannotGiveUpRoot);
        const std::string message = say();
        const bool whole = ::write(out[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(whole ? 0 : 4);
    }
    ::close(out[1]);
    std::string message;
    char chunk[512];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0) message.append(chunk, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotGiveUpRoot) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child failed) " + message;
    return message;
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
