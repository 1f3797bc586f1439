// A fake event device: its records come through a pipe, as a device's reads would, and its
// ioctls answer from plain data, found by the name of the file the descriptor is open on (so
// a search of a directory of ordinary files meets the devices the test describes).
#pragma once

#include <linux/input.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/evdev/device_probe.h"

namespace evdev_test {

// What one fake device can do and holds.
struct FakeDevice {
    std::set<std::pair<unsigned, unsigned>> codes;  // (type, code) it can send
    std::set<unsigned> properties;
    std::set<unsigned> held;                        // keys and buttons held now
    std::map<unsigned, input_absinfo> axes;
    bool answers_keys = true;                       // EVIOCGKEY works
    std::string name, phys;                         // EVIOCGNAME, EVIOCGPHYS
    input_id id{};                                  // EVIOCGID
    std::vector<clockid_t> clocks_set;              // each EVIOCSCLOCKID asked

    FakeDevice& can(unsigned type, unsigned code) {
        codes.insert({type, code});
        return *this;
    }
    FakeDevice& named(std::string device_name, unsigned bus, unsigned vendor, unsigned product,
                      std::string where = "") {
        name = std::move(device_name);
        phys = std::move(where);
        id.bustype = static_cast<std::uint16_t>(bus);
        id.vendor = static_cast<std::uint16_t>(vendor);
        id.product = static_cast<std::uint16_t>(product);
        return *this;
    }
    FakeDevice& axis(unsigned code, int minimum, int maximum, int value = 0) {
        can(EV_ABS, code);
        input_absinfo info{};
        info.minimum = minimum;
        info.maximum = maximum;
        info.value = value;
        axes[code] = info;
        return *this;
    }
};

// A mouse with a wheel and side buttons; three buttons unless told.
inline FakeDevice relative_mouse(bool middle = true) {
    FakeDevice d;
    d.can(EV_REL, REL_X).can(EV_REL, REL_Y).can(EV_REL, REL_WHEEL).can(EV_KEY, BTN_LEFT);
    d.can(EV_KEY, BTN_RIGHT).can(EV_KEY, BTN_SIDE).can(EV_KEY, BTN_EXTRA);
    if (middle) d.can(EV_KEY, BTN_MIDDLE);
    return d;
}
// A virtual machine's tablet: absolute 0-32767 on both axes, three buttons and a wheel.
inline FakeDevice usb_tablet(int x = 0, int y = 0) {
    FakeDevice d;
    d.axis(ABS_X, 0, 32767, x).axis(ABS_Y, 0, 32767, y);
    d.can(EV_KEY, BTN_LEFT).can(EV_KEY, BTN_RIGHT).can(EV_KEY, BTN_MIDDLE).can(EV_REL, REL_WHEEL);
    return d;
}
// A touchscreen: absolute axes and touch, no buttons.
inline FakeDevice touchscreen(int width, int height) {
    FakeDevice d;
    d.axis(ABS_X, 0, width - 1).axis(ABS_Y, 0, height - 1).can(EV_KEY, BTN_TOUCH);
    d.properties.insert(INPUT_PROP_DIRECT);
    return d;
}
// A touchpad: absolute axes, a finger tool and buttons, moved like a mouse.
inline FakeDevice touchpad() {
    FakeDevice d;
    d.axis(ABS_X, 0, 1200).axis(ABS_Y, 0, 800).can(EV_KEY, BTN_LEFT).can(EV_KEY, BTN_TOUCH);
    d.can(EV_KEY, BTN_TOOL_FINGER);
    d.properties.insert(INPUT_PROP_POINTER);
    return d;
}

// What the probe finds on a relative mouse with this many buttons (2 or 3).
inline host::evdev::DeviceCapabilities relative_caps(int buttons) {
    host::evdev::DeviceCapabilities caps;
    caps.event_device = caps.rel_x = caps.rel_y = caps.btn_left = caps.btn_right = true;
    caps.btn_middle = buttons >= 3;
    return caps;
}

class FakeIoctls final : public host::evdev::DeviceIoctls {
public:
    // The device behind descriptors open on a file of this name (any directory).
    FakeDevice& device(const std::string& file_name) { return devices_[file_name]; }
    // The device behind any descriptor whose file has no device of its own (a pipe).
    FakeDevice& any() { return devices_[""]; }

    bool event_bits(int fd, unsigned type, std::span<unsigned long> bits) override {
        FakeDevice* d = find(fd);
        if (d == nullptr) return false;
        std::fill(bits.begin(), bits.end(), 0UL);
        for (const auto& [t, code] : d->codes) {
            if (type == 0) set(bits, t);
            else if (t == type) set(bits, code);
        }
        return true;
    }
    bool properties(int fd, std::span<unsigned long> bits) override {
        FakeDevice* d = find(fd);
        if (d == nullptr) return false;
        std::fill(bits.begin(), bits.end(), 0UL);
        for (unsigned p : d->properties) set(bits, p);
        return true;
    }
    bool keys_held(int fd, std::span<unsigned long> bits) override {
        FakeDevice* d = find(fd);
        if (d == nullptr || !d->answers_keys) return false;
        std::fill(bits.begin(), bits.end(), 0UL);
        for (unsigned k : d->held) set(bits, k);
        return true;
    }
    bool axis(int fd, unsigned code, input_absinfo& info) override {
        FakeDevice* d = find(fd);
        if (d == nullptr || !d->axes.contains(code)) return false;
        info = d->axes.at(code);
        return true;
    }
    bool name(int fd, std::string& out) override {
        FakeDevice* d = find(fd);
        if (d == nullptr) return false;
        out = d->name;
        return true;
    }
    bool phys(int fd, std::string& out) override {
        FakeDevice* d = find(fd);
        if (d == nullptr) return false;
        out = d->phys;
        return true;
    }
    bool id(int fd, input_id& out) override {
        FakeDevice* d = find(fd);
        if (d == nullptr) return false;
        out = d->id;
        return true;
    }
    bool set_clock(int fd, clockid_t clock) override {
        FakeDevice* d = find(fd);
        if (d == nullptr) return false;
        d->clocks_set.push_back(clock);
        return true;
    }

private:
    static constexpr std::size_t kBits = sizeof(unsigned long) * CHAR_BIT;
    static void set(std::span<unsigned long> bits, unsigned bit) {
        if (bit / kBits < bits.size()) bits[bit / kBits] |= 1UL << (bit % kBits);
    }
    FakeDevice* find(int fd) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        const std::string name = ec ? std::string() : target.filename().string();
        if (auto it = devices_.find(name); it != devices_.end()) return &it->second;
        if (auto it = devices_.find(""); it != devices_.end()) return &it->second;
        return nullptr;
    }

    std::map<std::string, FakeDevice> devices_;
};

}  // namespace evdev_test
