// A device followed across a disconnection: FIFOs in a fake input directory stand in for the
// event nodes (end of file when the device goes away), their ioctls faked by name; the return
// is seen through the directory's inotify watch.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fake_tree.h"
#include "host/evdev/device_follower.h"
#include "host/evdev/multi_source.h"
#include "host/evdev/source_select.h"

namespace {

using namespace evdev_test;
using host::evdev::FollowedDevice;
using host::UniqueFd;

struct ConnectionLog final : host::evdev::ConnectionObserver {
    void disconnected(std::int64_t) override { said.push_back("gone"); }
    void reconnected(std::int64_t, const std::string& title) override { said.push_back("back " + title); }
    std::vector<std::string> said;
};

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

class Follow : public testing::Test {
protected:
    // A FIFO node whose device is d, with the test's end held open (read and write, so that
    // its reader sees "nothing now" rather than an end until the test closes it).
    UniqueFd plug(const std::string& node, const FakeDevice& d) {
        t_.io.device(node) = d;
        EXPECT_EQ(::mkfifo(t_.node(node).c_str(), 0644), 0);
        return UniqueFd(::open(t_.node(node).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    }
    static void send(const UniqueFd& end, const Records& r) {
        const std::string bytes = bytes_of(r);
        ASSERT_EQ(::write(end.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    FakeDevice usb_mouse(const char* phys = "usb-0000:00:04.0-1/input0") {
        return relative_mouse().named("QEMU QEMU USB Mouse", BUS_USB, 0x0627, 0x0001, phys);
    }

    FakeTree t_;
    ReportLog log_;
    ConnectionLog connection_;
};

TEST_F(Follow, AMouseThatComesBackIsReadAgain) {
    UniqueFd device = plug("event5", usb_mouse());
    auto source = host::evdev::follow(host::evdev::open_device(t_.node("event5").string(), t_.io), t_.tree.input_dir, t_.io);
    auto* followed = dynamic_cast<FollowedDevice*>(source.get());
    ASSERT_NE(followed, nullptr) << source->message();
    followed->set_connection_observer(&connection_);
    DeviceReportLog reports;
    source->add_observer(reports);

    Records r;
    add_motion(r, 1'000, 3, 0);
    add_button(r, 2'000, BTN_LEFT, true);
    send(device, r);
    source->read_ready(log_, 0);
    EXPECT_EQ(log_.reports, (std::vector<Report>{{3, 0, 0}, {0, 0, 1}}));

    device.reset();  // unplugged, the button held
    source->read_ready(log_, 0);
    EXPECT_FALSE(followed->connected());
    EXPECT_EQ(log_.reports.back(), (Report{0, 0, 0}));
    EXPECT_EQ(connection_.said, (std::vector<std::string>{"gone"}));
    EXPECT_NE(source->message().find("QEMU QEMU USB Mouse (0627:0001, USB) " + t_.node("event5").string() +
                                     ": the device went away at "),
              std::string::npos)
        << source->message();
    EXPECT_NE(source->message().find("s after the start and did not come back"), std::string::npos) << source->message();
    const int watch = source->fd();
    ASSERT_GE(watch, 0);
    EXPECT_FALSE(readable(watch));
    EXPECT_EQ(source->mouse_buttons(), 3);

    // Another device of the same maker, a tablet and a mouse of another make come: none is it.
    UniqueFd tablet = plug("event6", usb_tablet().named("QEMU QEMU USB Tablet", BUS_USB, 0x0627, 0x0001, "usb-0000:00:04.0-2/input0"));
    UniqueFd other = plug("event7", relative_mouse().named("QEMU QEMU USB Mouse", BUS_USB, 0x046d, 0x0001,
                                                           "usb-0000:00:04.0-1/input0"));
    EXPECT_TRUE(readable(watch));
    source->read_ready(log_, 0);
    EXPECT_FALSE(followed->connected());

    // The mouse again, at another node.
    UniqueFd again = plug("event8", usb_mouse());
    source->read_ready(log_, 0);
    ASSERT_TRUE(followed->connected());
    EXPECT_EQ(connection_.said,
              (std::vector<std::string>{"gone", "back QEMU QEMU USB Mouse (0627:0001, USB) " + t_.node("event8").string()}));
    EXPECT_NE(source->fd(), watch);
    const std::size_t before = reports.reports.size();
    Records more;
    add_motion(more, 9'000, 0, -2);
    send(again, more);
    source->read_ready(log_, 0);
    EXPECT_EQ(log_.reports.back(), (Report{0, -2, 0}));
    EXPECT_EQ(reports.reports.size(), before + 1);  // its reports reach the observers as before
    EXPECT_NE(source->message().find("went away once, for "), std::string::npos) << source->message();
    EXPECT_NE(source->message().find("in all, and was followed again each time it came back"), std::string::npos);

    // Gone a second time.
    again.reset();
    source->read_ready(log_, 0);
    EXPECT_EQ(followed->disconnections(), 2);
    EXPECT_NE(source->message().find("(gone 2 times) and did not come back"), std::string::npos) << source->message();
}

// A node that appears before its mode lets this user read it (udev sets the mode after the
// kernel makes the node) is taken once its attributes change; the same mouse at another place
// is known by its name and ids. Run as an unprivileged user, whom a mode refuses.
TEST_F(Follow, ANodeIsTakenOnceItCanBeRead) {
    ASSERT_EQ(::chmod(t_.tree.input_dir.c_str(), 0777), 0);
    const auto said = as_nobody([&]() -> std::string {
        UniqueFd device = plug("event5", usb_mouse());
        auto source = host::evdev::follow(host::evdev::open_device(t_.node("event5").string(), t_.io),
                                          t_.tree.input_dir, t_.io);
        auto* followed = dynamic_cast<FollowedDevice*>(source.get());
        if (followed == nullptr) return "not followed: " + source->message();
        device.reset();
        source->read_ready(log_, 0);
        std::string out = followed->connected() ? "still there" : "gone";
        t_.io.device("event9") = usb_mouse("usb-0000:00:04.0-3/input0");
        if (::mkfifo(t_.node("event9").c_str(), 0200) != 0) return out + ", no FIFO";
        source->read_ready(log_, 0);
        out += followed->connected() ? ", taken unreadable" : ", waits";
        if (::chmod(t_.node("event9").c_str(), 0600) != 0) return out + ", no chmod";
        UniqueFd again(::open(t_.node("event9").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        source->read_ready(log_, 0);
        return out + (followed->connected() ? ", taken" : ", not taken");
    });
    if (!said) GTEST_SKIP() << "running as root where root cannot become the user nobody";
    EXPECT_EQ(*said, "gone, waits, taken");
}

// Several at once behind one descriptor: each device's reports reach its own observers, and
// one going away and coming back changes the set waited on.
TEST_F(Follow, SeveralMiceAtOnce) {
    UniqueFd a = plug("event5", usb_mouse());
    UniqueFd b = plug("event6", relative_mouse().named("Logitech G Pro", BUS_USB, 0x046d, 0xc08b, "usb-2/input0"));
    t_.add("event7", laptop_touchpad());  // no mouse: not watched
    auto source = host::evdev::select_all_mice(t_.tree.input_dir, t_.io, t_.tree.sysfs_dir);
    auto* several = dynamic_cast<host::evdev::MultiSource*>(source.get());
    ASSERT_NE(several, nullptr) << source->message();
    ASSERT_EQ(several->size(), 2u);
    EXPECT_EQ(several->device(0).label(), "event5 QEMU QEMU USB Mouse");
    EXPECT_EQ(several->device(1).label(), "event6 Logitech G Pro");
    EXPECT_EQ(source->mouse_buttons(), 3);
    DeviceReportLog first, second, all;
    several->device(0).add_observer(first);
    several->device(1).add_observer(second);
    source->add_observer(all);
    several->device(0).set_connection_observer(&connection_);

    EXPECT_FALSE(readable(source->fd()));
    Records r;
    add_motion(r, 1'000, 0, 4);
    send(b, r);
    EXPECT_TRUE(readable(source->fd()));
    source->read_ready(log_, 0);
    EXPECT_FALSE(readable(source->fd()));
    EXPECT_EQ(first.reports.size(), 0u);
    EXPECT_EQ(second.reports.size(), 1u);
    EXPECT_EQ(all.reports.size(), 1u);
    EXPECT_EQ(log_.reports, (std::vector<Report>{{0, 4, 0}}));

    a.reset();
    EXPECT_TRUE(readable(source->fd()));
    source->read_ready(log_, 0);
    EXPECT_EQ(connection_.said, (std::vector<std::string>{"gone"}));
    EXPECT_FALSE(readable(source->fd()));
    UniqueFd again = plug("event9", usb_mouse());
    EXPECT_TRUE(readable(source->fd()));  // the directory's watch is in the set now
    source->read_ready(log_, 0);
    ASSERT_TRUE(several->device(0).connected());
    send(again, r);
    source->read_ready(log_, 0);
    EXPECT_EQ(first.reports.size(), 1u);
    EXPECT_NE(source->message().find("QEMU QEMU USB Mouse"), std::string::npos) << source->message();
}

TEST_F(Follow, SeveralNamedMice) {
    UniqueFd a = plug("event5", usb_mouse());
    UniqueFd b = plug("event6", relative_mouse().named("Logitech G Pro", BUS_USB, 0x046d, 0xc08b, "usb-2/input0"));
    UniqueFd c = plug("event8", relative_mouse().named("Logitech M705", BUS_USB, 0x046d, 0x406d, "usb-3/input0"));
    const auto several = [&](const std::vector<std::string>& settings) {
        return host::evdev::select_several_mice(settings, t_.tree.input_dir, t_.io, t_.tree.sysfs_dir);
    };
    auto two = several({"qemu qemu usb mouse", "g pro", "046d:c08b"});  // the second twice
    auto* multi = dynamic_cast<host::evdev::MultiSource*>(two.get());
    ASSERT_NE(multi, nullptr) << two->message();
    EXPECT_EQ(multi->size(), 2u);
    EXPECT_EQ(several({"usb mouse", "logitech"})->usage_error(), true);
    const auto missing = several({"usb mouse", "no-such"});
    EXPECT_EQ(missing->mouse_buttons(), 0);
    EXPECT_NE(missing->message().find("no-such: no such device"), std::string::npos) << missing->message();
    TempFile recording(bytes_of({syn(0)}));
    const auto with_recording = several({"usb mouse", recording.path()});
    EXPECT_NE(with_recording->message().find("a recording is replayed alone"), std::string::npos);
    EXPECT_EQ(several({"all"})->mouse_buttons(), 3);
}

// Only a device is followed: a recording is passed on as it is.
TEST(FollowRecording, ARecordingIsNotWrapped) {
    TempFile file(bytes_of({syn(0)}));
    auto recording = host::evdev::select_mouse_source(file.path().c_str());
    auto* raw = recording.get();
    EXPECT_EQ(host::evdev::follow(std::move(recording)).get(), raw);
}

}  // namespace
