// The listing of pointers over fake device trees: what each device is and can do, its by-id
// and by-path names, the mark of what `--mouse evdev` takes, and why a device cannot be read
// (as an unprivileged user), with the failures when none can be used.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_tree.h"
#include "host/evdev/device_list.h"
#include "host/evdev/source_select.h"

namespace {

using namespace evdev_test;
using host::evdev::DeviceListing;
using host::evdev::list_devices;
using host::evdev::ListedDevice;
using host::evdev::PointerKind;

const ListedDevice* find(const DeviceListing& l, const std::string& node) {
    for (const auto& d : l.pointers)
        if (d.node.filename() == node) return &d;
    return nullptr;
}

// A laptop with a keyboard, a touchpad and a trackpoint, a gaming mouse on USB, a tablet and a
// wireless receiver's keyboard that also has mouse buttons.
FakeTree& laptop(FakeTree& t) {
    FakeDevice receiver_keys = keyboard().named("Logitech USB Receiver", BUS_USB, 0x046d, 0xc52b);
    receiver_keys.can(EV_KEY, BTN_LEFT);
    t.add("event0", keyboard(), {}, {"platform-i8042-serio-0-event-kbd"})
        .add("event1", laptop_touchpad())
        .add("event2", trackpoint(), {}, {"platform-i8042-serio-1-event-mouse"})
        .add("event11", usb_gaming_mouse(), {"usb-Logitech_G_Pro-event-mouse", "usb-Logitech_G_Pro-if01-event-mouse"},
             {"pci-0000:00:14.0-usb-0:2:1.0-event-mouse"})
        .add("event12", usb_tablet(100, 200).named("QEMU QEMU USB Tablet", BUS_USB, 0x0627, 0x0001))
        .add("event13", receiver_keys);
    return t;
}

TEST(List, KindsCapabilitiesAndNames) {
    FakeTree t;
    const DeviceListing l = list_devices(laptop(t).tree, t.io);
    std::vector<std::string> nodes;
    for (const auto& d : l.pointers) nodes.push_back(d.node.filename().string());
    // The keyboard without buttons is no pointer; the rest in number order.
    EXPECT_EQ(nodes, (std::vector<std::string>{"event1", "event2", "event11", "event12", "event13"}));
    EXPECT_EQ(l.event_nodes, 6);

    const struct {
        const char* node;
        PointerKind kind;
        bool keyboard;
        const char* bus;
        const char* buttons;
        bool wheel, hi_res, hwheel;
    } cases[] = {
        {"event1", PointerKind::kTouchpad, false, "I2C", "left touch", false, false, false},
        {"event2", PointerKind::kRelativeMouse, false, "PS/2", "left right middle side extra", true, false, false},
        {"event11", PointerKind::kRelativeMouse, false, "USB", "left right middle side extra", true, true, true},
        {"event12", PointerKind::kAbsolutePointer, false, "USB", "left right middle", true, false, false},
        {"event13", PointerKind::kOther, true, "USB", "left", false, false, false},
    };
    for (const auto& c : cases) {
        const ListedDevice* d = find(l, c.node);
        ASSERT_NE(d, nullptr) << c.node;
        EXPECT_EQ(d->kind, c.kind) << c.node;
        EXPECT_EQ(d->keyboard, c.keyboard) << c.node;
        EXPECT_EQ(host::evdev::bus_name(d->identity.bus), c.bus) << c.node;
        std::string buttons;
        for (const auto& b : d->buttons) buttons += (buttons.empty() ? "" : " ") + b;
        EXPECT_EQ(buttons, c.buttons) << c.node;
        EXPECT_EQ(std::tuple(d->wheel, d->wheel_hi_res, d->hwheel), std::tuple(c.wheel, c.hi_res, c.hwheel)) << c.node;
        EXPECT_TRUE(d->access.readable) << c.node;
    }
    const ListedDevice* mouse = find(l, "event11");
    EXPECT_EQ(mouse->by_id, (std::vector<std::string>{"usb-Logitech_G_Pro-event-mouse", "usb-Logitech_G_Pro-if01-event-mouse"}));
    EXPECT_EQ(mouse->by_path, (std::vector<std::string>{"pci-0000:00:14.0-usb-0:2:1.0-event-mouse"}));
    EXPECT_EQ(mouse->title(), "Logitech G Pro (046d:c08b, USB) " + t.node("event11").string());
    const ListedDevice* tablet = find(l, "event12");
    ASSERT_EQ(tablet->axes.size(), 2u);
    EXPECT_EQ(tablet->axes[1].code, ABS_Y);
    EXPECT_EQ(tablet->axes[1].range, (host::evdev::AxisRange{0, 32767}));
}

// The mark is what `--mouse evdev` opens: a mouse named by-id first, a relative mouse before
// an absolute pointer, an unreadable one never.
TEST(List, TheMarkIsWhatEvdevTakes) {
    FakeTree t;
    laptop(t);
    DeviceListing l = list_devices(t.tree, t.io);
    ASSERT_NE(l.choice(), nullptr);
    EXPECT_EQ(l.choice()->node.filename(), "event11");  // its by-id name ends in -event-mouse
    const auto chosen = host::evdev::find_mouse(t.tree.input_dir, t.io);
    ASSERT_GE(chosen->fd(), 0) << chosen->message();
    EXPECT_EQ(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(chosen->fd())).filename(), "event11");

    FakeTree only_tablet;
    only_tablet.add("event3", laptop_touchpad()).add("event4", usb_tablet().named("Tablet", BUS_USB, 1, 2));
    l = list_devices(only_tablet.tree, only_tablet.io);
    ASSERT_NE(l.choice(), nullptr);
    EXPECT_EQ(l.choice()->node.filename(), "event4");
    EXPECT_EQ(l.failure(only_tablet.tree), "");
}

TEST(List, TextAndJson) {
    FakeTree t;
    t.add("event2", trackpoint(), {}, {"platform-i8042-serio-1-event-mouse"})
        .add("event12", usb_tablet().named("QEMU \"USB\" Tablet", BUS_USB, 0x0627, 0x0001));
    const DeviceListing l = list_devices(t.tree, t.io);
    EXPECT_EQ(host::evdev::listing_text(l),
              "TPPS/2 IBM TrackPoint (0002:000a, PS/2) " + t.node("event2").string() + "\n"
              "    kind:      relative mouse  <- what --mouse evdev takes\n"
              "    by-path:   platform-i8042-serio-1-event-mouse\n"
              "    buttons:   left right middle side extra\n"
              "    wheels:    wheel\n"
              "    readable:  yes\n"
              "QEMU \"USB\" Tablet (0627:0001, USB) " + t.node("event12").string() + "\n"
              "    kind:      absolute pointer\n"
              "    buttons:   left right middle\n"
              "    wheels:    wheel\n"
              "    axes:      x 0..32767, y 0..32767\n"
              "    readable:  yes\n");
    const std::string json = host::evdev::listing_json(l, t.tree);
    for (const std::string& part : std::vector<std::string>{
             "\"name\": \"QEMU \\\"USB\\\" Tablet\"", "\"kind\": \"absolute pointer\"",
          "\"axes\": [{\"axis\": \"x\", \"min\": 0, \"max\": 32767}", "\"bus\": \"PS/2\", \"vendor\": \"0002\"",
          "\"evdev_choice\": \"" + t.node("event2").string() + "\", \"failure\": null}"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;

    // A device names itself: a control byte in its name is shown escaped, in both forms.
    FakeTree hostile;
    hostile.add("event3", relative_mouse().named("Evil\x1b[2J\x9b" "6n Mouse", BUS_USB, 1, 2));
    const DeviceListing h = list_devices(hostile.tree, hostile.io);
    const std::string text = host::evdev::listing_text(h);
    EXPECT_EQ(text.rfind("Evil\\e[2J\\x9b6n Mouse (0001:0002, USB) ", 0), 0u) << text;
    EXPECT_NE(host::evdev::listing_json(h, hostile.tree).find("\"name\": \"Evil\\\\e[2J\\\\x9b6n Mouse\""),
              std::string::npos);
}

TEST(List, NothingToUseSaysWhy) {
    FakeTree none;
    EXPECT_EQ(list_devices(none.tree, none.io).failure(none.tree),
              "no pointer among the 0 input devices under " + none.tree.input_dir.string());
    FakeTree keys;
    keys.add("event0", keyboard()).add("event1", laptop_touchpad());
    const DeviceListing l = list_devices(keys.tree, keys.io);
    EXPECT_EQ(l.pointers.size(), 1u);
    EXPECT_EQ(l.failure(keys.tree), "none of the pointers is a mouse this program reads (a relative mouse or an absolute pointer)");
    const host::evdev::DeviceTree missing{"/nonexistent/input", "/nonexistent/sys"};
    const DeviceListing gone = list_devices(missing, keys.io);
    EXPECT_FALSE(gone.input_dir_found);
    EXPECT_EQ(gone.failure(missing), "no /nonexistent/input on this machine (no input devices)");
    EXPECT_NE(host::evdev::listing_json(gone, missing).find("\"devices\": [], \"evdev_choice\": null, \"failure\": \"no "),
              std::string::npos);
}

// A node this user cannot read is described from sysfs, with why (mode, owner, group, an ACL)
// and the fix; a mouse it cannot read is never the mark.
TEST(List, UnreadableDevicesSayWhyAndTheFix) {
    FakeTree t;
    t.add("event2", trackpoint()).add("event5", usb_gaming_mouse()).add("event6", laptop_touchpad());
    // event2: the owner's alone; event5: the group's too, with an ACL naming another user;
    // event6: readable.
    ASSERT_EQ(::chmod(t.node("event2").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(t.node("event5").c_str(), 0640), 0);
    ASSERT_EQ(::chown(t.node("event5").c_str(), 0, 100), 0);
    // An access ACL: owner rw, user 4242 nothing, group r, mask r, others nothing.
    const std::uint8_t acl[] = {2, 0, 0, 0,  1, 0, 6, 0, 0xff, 0xff, 0xff, 0xff,  2, 0, 0, 0, 0x92, 0x10, 0, 0,
                                4, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,  0x10, 0, 4, 0, 0xff, 0xff, 0xff, 0xff,
                                0x20, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    const bool have_acl = ::setxattr(t.node("event5").c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
    const auto said = as_nobody([&] {
        const DeviceListing l = list_devices(t.tree, t.io);
        return host::evdev::listing_text(l) + l.failure(t.tree) + "\n";
    });
    if (!said) GTEST_SKIP() << "running as root where root cannot become the user nobody";
    const std::string& text = *said;
    const std::string group = [] {
        const ::group* g = ::getgrgid(100);
        return g ? std::string(g->gr_name) : std::string("100");
    }();
    // Read from sysfs: name, bus and kind, though the node cannot be opened.
    EXPECT_NE(text.find("TPPS/2 IBM TrackPoint (0002:000a, PS/2) " + t.node("event2").string() + "\n"
                        "    kind:      relative mouse\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    readable:  no: -rw------- owner root group root\n"
                        "    fix:       run with sudo\n"),
              std::string::npos)
        << text;
    const std::string acl_text = have_acl ? ", ACL user:4242:---" : "";
    EXPECT_NE(text.find("    readable:  no: -rw-r----- owner root group " + group + acl_text + "\n"
                        "    fix:       join the group '" + group + "' (sudo usermod -aG " + group +
                        " $USER, then log in again; the group reads every keyboard too, typed passwords "
                        "included), or run with sudo\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("evdev takes"), std::string::npos) << text;
    EXPECT_NE(text.find("none of the 2 mice can be read by this user (see why and the fix above)\n"),
              std::string::npos)
        << text;
}

}  // namespace

namespace {

// --mouse by a by-id name, VID:PID or a part of the name, among the mice only; several mice
// are a usage error listing them.
TEST(MouseByName, MatchesAndUsageErrors) {
    FakeTree t;
    laptop(t)
        .add("event14", relative_mouse().named("Logitech M705", BUS_USB, 0x046d, 0x406d))
        .add("event15", relative_mouse().named("Logitech G Pro X", BUS_USB, 0x046d, 0xc094));
    const struct {
        const char* setting;
        const char* chosen;    // nullptr: no source
        const char* message;   // part of the message when none is chosen
        bool usage_error;
    } cases[] = {
        {"usb-Logitech_G_Pro-event-mouse", "event11", nullptr, false},
        {"046d:c08b", "event11", nullptr, false},
        {"046D:C08B", "event11", nullptr, false},
        {"trackPOINT", "event2", nullptr, false},
        {"usb tablet", "event12", nullptr, false},
        // The whole of one name picks it among longer ones; the receiver's keyboard is no mouse.
        {"logitech g pro", "event11", nullptr, false},
        {"g pro", nullptr, "'g pro' names 2 mice; name one by its node, by-id name or VID:PID:\n"
                           "  Logitech G Pro (046d:c08b, USB) ", true},
        {"logitech", nullptr, "Logitech M705 (046d:406d, USB) ", true},
        {"touchpad", nullptr, "touchpad: names no mouse, only SYNA8004:00 06CB:CD8B Touchpad (06cb:cd8b, I2C) ", false},
        {"046d:c52b", nullptr, "names no mouse, only Logitech USB Receiver (046d:c52b, USB) ", false},
        {"no-such-mouse", nullptr, "no-such-mouse: no such device or recording, and no mouse of that by-id name, VID:PID or name", false},
        {"ffff:0000", nullptr, "no mouse of that by-id name", false},
    };
    for (const auto& c : cases) {
        const auto s = host::evdev::select_mouse_source(c.setting, t.tree.input_dir, t.io, t.tree.sysfs_dir);
        ASSERT_NE(s, nullptr) << c.setting;
        EXPECT_EQ(s->usage_error(), c.usage_error) << c.setting;
        if (c.chosen == nullptr) {
            EXPECT_EQ(s->fd(), -1) << c.setting;
            EXPECT_NE(s->message().find(c.message), std::string::npos) << c.setting << ": " << s->message();
            continue;
        }
        ASSERT_GE(s->fd(), 0) << c.setting << ": " << s->message();
        EXPECT_EQ(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(s->fd())).filename(), c.chosen)
            << c.setting;
        // Named at start and at exit by its name, ids, bus and node.
        EXPECT_EQ(s->description(), find(list_devices(t.tree, t.io), c.chosen)->title()) << c.setting;
    }
}

}  // namespace
