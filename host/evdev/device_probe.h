// What an event device can do and holds now, asked through its ioctls: is it a mouse (a
// relative one or an absolute pointer), its buttons, its axis ranges, which buttons are held,
// and the clock of its time stamps. The ioctls go through a small seam a test can fake.
#pragma once

#include <linux/input.h>
#include <time.h>

#include <bitset>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/evdev/report_assembler.h"

namespace host::evdev {

// The ioctls this folder asks of an event device: the kernel's, or a test's fake.
class DeviceIoctls {
public:
    virtual ~DeviceIoctls() = default;
    // EVIOCGBIT: the codes of an event type (type 0: the types); false when fd cannot tell.
    virtual bool event_bits(int fd, unsigned type, std::span<unsigned long> bits) = 0;
    // EVIOCGPROP: the device's properties (INPUT_PROP_*).
    virtual bool properties(int fd, std::span<unsigned long> bits) = 0;
    // EVIOCGKEY: the keys and buttons held now.
    virtual bool keys_held(int fd, std::span<unsigned long> bits) = 0;
    // EVIOCGABS: an absolute axis's range and value.
    virtual bool axis(int fd, unsigned code, input_absinfo& info) = 0;
    // EVIOCSCLOCKID: the clock of the time stamps read from fd from now on.
    virtual bool set_clock(int fd, clockid_t clock) = 0;
    // EVIOCGNAME, EVIOCGPHYS: the device's name and where it is plugged in.
    virtual bool name(int fd, std::string& out) = 0;
    virtual bool phys(int fd, std::string& out) = 0;
    // EVIOCGID: its bus, vendor and product.
    virtual bool id(int fd, input_id& out) = 0;
};

// The kernel's ioctls.
DeviceIoctls& kernel_ioctls();

struct AxisRange {
    int minimum = 0, maximum = 0;
    friend bool operator==(const AxisRange&, const AxisRange&) = default;
};

// The codes a device says it can send and its properties, as the ioctls or sysfs give them.
struct DeviceBits {
    std::bitset<EV_CNT> types;
    std::bitset<KEY_CNT> keys;
    std::bitset<REL_CNT> rel;
    std::bitset<ABS_CNT> abs;
    std::bitset<INPUT_PROP_CNT> props;
};

// Asks the device behind fd (EVIOCGBIT, EVIOCGPROP); nothing when fd is no event device.
std::optional<DeviceBits> read_bits(int fd, DeviceIoctls& io = kernel_ioctls());
// The same from sysfs, which anyone may read: device_dir is /sys/class/input/eventN/device,
// its capabilities/ files hexadecimal words, the most significant first.
std::optional<DeviceBits> read_sysfs_bits(const std::filesystem::path& device_dir);

struct DeviceCapabilities {
    bool event_device = false;  // answered the capability ioctls at all
    // The axis ranges were asked (false when only sysfs was read: it has no ranges).
    bool ranges_known = true;
    bool rel_x = false, rel_y = false;
    bool abs_x = false, abs_y = false;
    bool btn_left = false, btn_right = false, btn_middle = false, btn_touch = false;
    // A finger tool on a device that is not a screen: a touchpad, moved like a mouse by the
    // finger's motion rather than pointing at a place, so not an absolute pointer here.
    bool touchpad = false;
    AxisRange x_range, y_range;  // of ABS_X and ABS_Y
    int x_now = 0, y_now = 0;    // their values when asked

    // A mouse: relative X and Y and a left button.
    bool is_relative_mouse() const { return rel_x && rel_y && btn_left; }
    // An absolute pointer (a tablet, a touchscreen, a virtual machine's pointer): absolute X
    // and Y with ranges, and a left button or touch.
    bool is_absolute_pointer() const {
        return abs_x && abs_y && (btn_left || btn_touch) && !touchpad &&
               (!ranges_known || (x_range.maximum > x_range.minimum && y_range.maximum > y_range.minimum));
    }
    bool is_mouse() const { return is_relative_mouse() || is_absolute_pointer(); }
    // Moved by its position rather than its counts (a device with both is a mouse).
    bool absolute() const { return !is_relative_mouse() && is_absolute_pointer(); }
    int buttons() const { return btn_middle ? 3 : 2; }
};

// What a device is called and where it is plugged in.
struct DeviceIdentity {
    std::string name, phys;
    unsigned bus = 0, vendor = 0, product = 0;
    std::string vid_pid() const;  // "046d:c08b"
    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};
// "USB", "Bluetooth", "PS/2", "virtual", ..., else "bus " and its number in hexadecimal.
std::string bus_name(unsigned bus);
// Asked of the device behind fd (EVIOCGNAME, EVIOCGPHYS, EVIOCGID); empty where it cannot tell.
DeviceIdentity probe_identity(int fd, DeviceIoctls& io = kernel_ioctls());
// "Logitech G Pro (046d:c08b, USB) /dev/input/event5": how the chosen device is named.
std::string device_title(const DeviceIdentity& id, const std::string& node);

// Asks the device behind fd; everything false when fd is no event device.
DeviceCapabilities probe_capabilities(int fd, DeviceIoctls& io = kernel_ioctls());
// What the bits say; the axes' ranges and values come from fd when it is open (fd >= 0).
DeviceCapabilities capabilities_of(const DeviceBits& bits, int fd, DeviceIoctls& io = kernel_ioctls());

// The mouse buttons held now and, for an absolute pointer, its position; nothing when fd
// cannot tell.
std::optional<DeviceState> query_state(int fd, bool absolute, DeviceIoctls& io = kernel_ioctls());

}  // namespace host::evdev
