// What an event device can do, asked through its ioctls: is it a mouse, how many buttons,
// which buttons are held now.
#pragma once

#include <cstdint>
#include <optional>

namespace host::evdev {

struct DeviceCapabilities {
    bool event_device = false;  // answered the capability ioctls at all
    bool rel_x = false, rel_y = false;
    bool btn_left = false, btn_right = false, btn_middle = false;

    // A mouse has relative X and Y and a left button.
    bool is_mouse() const { return rel_x && rel_y && btn_left; }
    int buttons() const { return btn_middle ? 3 : 2; }
};

// Asks the device behind fd (EVIOCGBIT); everything false when fd is no event device.
DeviceCapabilities probe_capabilities(int fd);

// The buttons held now (EVIOCGKEY), as the driver's mask, or nothing when fd cannot tell.
std::optional<std::uint8_t> query_buttons(int fd);

}  // namespace host::evdev
