#include "host/evdev/device_probe.h"

#include <linux/input.h>
#include <sys/ioctl.h>

#include <array>
#include <climits>

namespace host::evdev {

namespace {

constexpr std::size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;

template <std::size_t kMaxBit>
using BitArray = std::array<unsigned long, kMaxBit / kBitsPerLong + 1>;

template <std::size_t N>
bool has_bit(const std::array<unsigned long, N>& bits, unsigned bit) {
    return (bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1UL;
}

template <std::size_t N>
std::uint8_t button_mask(const std::array<unsigned long, N>& keys) {
    return static_cast<std::uint8_t>((has_bit(keys, BTN_LEFT) ? 1 : 0) |
                                     (has_bit(keys, BTN_RIGHT) ? 2 : 0) |
                                     (has_bit(keys, BTN_MIDDLE) ? 4 : 0));
}

}  // namespace

DeviceCapabilities probe_capabilities(int fd) {
    DeviceCapabilities caps;
    BitArray<EV_MAX> types{};
    if (::ioctl(fd, EVIOCGBIT(0, sizeof types), types.data()) < 0) return caps;
    caps.event_device = true;
    if (has_bit(types, EV_REL)) {
        BitArray<REL_MAX> rel{};
        if (::ioctl(fd, EVIOCGBIT(EV_REL, sizeof rel), rel.data()) >= 0) {
            caps.rel_x = has_bit(rel, REL_X);
            caps.rel_y = has_bit(rel, REL_Y);
        }
    }
    if (has_bit(types, EV_KEY)) {
        BitArray<KEY_MAX> keys{};
        if (::ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys.data()) >= 0) {
            caps.btn_left = has_bit(keys, BTN_LEFT);
            caps.btn_right = has_bit(keys, BTN_RIGHT);
            caps.btn_middle = has_bit(keys, BTN_MIDDLE);
        }
    }
    return caps;
}

std::optional<std::uint8_t> query_buttons(int fd) {
    BitArray<KEY_MAX> keys{};
    if (fd < 0 || ::ioctl(fd, EVIOCGKEY(sizeof keys), keys.data()) < 0) return std::nullopt;
    return button_mask(keys);
}

}  // namespace host::evdev
