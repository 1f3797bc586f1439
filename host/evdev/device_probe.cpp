/*
 * Asks an event device what it supports and what it holds now, and turns the kernel's bit arrays
 * into plain fields. probe_capabilities asks for the event types first, then for the codes of a
 * type only when the device has that type, so an unanswered question leaves its fields false.
 * query_state reads the held buttons and, on request, the axis values. Both go through a
 * DeviceIoctls; kernel_ioctls supplies the one that calls the kernel.
 */
#include "host/evdev/device_probe.h"

#include <sys/ioctl.h>

#include <array>
#include <climits>

namespace host::evdev {

namespace {

constexpr std::size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;

// Holds bits 0 to kMaxBit inclusive, hence the + 1: with 64-bit longs, KEY_MAX 767 gives 767 / 64
// + 1 = 12 words.
template <std::size_t kMaxBit>
using BitArray = std::array<unsigned long, kMaxBit / kBitsPerLong + 1>;

template <std::size_t N>
bool has_bit(const std::array<unsigned long, N>& bits, unsigned bit) {
    // With 64-bit longs, BTN_LEFT (272) is bit 16 of word 4.
    return (bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1UL;
}

int bytes_of(std::span<unsigned long> bits) {
    return static_cast<int>(bits.size_bytes());
}

class KernelIoctls final : public DeviceIoctls {
public:
    bool event_bits(int fd, unsigned type, std::span<unsigned long> bits) override {
        return ::ioctl(fd, EVIOCGBIT(type, bytes_of(bits)), bits.data()) >= 0;
    }
    bool properties(int fd, std::span<unsigned long> bits) override {
        return ::ioctl(fd, EVIOCGPROP(bytes_of(bits)), bits.data()) >= 0;
    }
    bool keys_held(int fd, std::span<unsigned long> bits) override {
        return ::ioctl(fd, EVIOCGKEY(bytes_of(bits)), bits.data()) >= 0;
    }
    bool axis(int fd, unsigned code, input_absinfo& info) override {
        return ::ioctl(fd, EVIOCGABS(code), &info) >= 0;
    }
    bool set_clock(int fd, clockid_t clock) override {
        // The ioctl reads an int through a pointer, so the id is copied into one.
        int id = clock;
        return ::ioctl(fd, EVIOCSCLOCKID, &id) >= 0;
    }
};

}  // namespace

DeviceIoctls& kernel_ioctls() {
    static KernelIoctls kernel;
    return kernel;
}

DeviceCapabilities probe_capabilities(int fd, DeviceIoctls& io) {
    DeviceCapabilities caps;
    BitArray<EV_MAX> types{};
    if (!io.event_bits(fd, 0, types)) return caps;
    caps.event_device = true;
    if (has_bit(types, EV_REL)) {
        BitArray<REL_MAX> rel{};
        if (io.event_bits(fd, EV_REL, rel)) {
            caps.rel_x = has_bit(rel, REL_X);
            caps.rel_y = has_bit(rel, REL_Y);
        }
    }
    bool finger = false, pen = false;
    if (has_bit(types, EV_KEY)) {
        BitArray<KEY_MAX> keys{};
        if (io.event_bits(fd, EV_KEY, keys)) {
            caps.btn_left = has_bit(keys, BTN_LEFT);
            caps.btn_right = has_bit(keys, BTN_RIGHT);
            caps.btn_middle = has_bit(keys, BTN_MIDDLE);
            caps.btn_touch = has_bit(keys, BTN_TOUCH);
            finger = has_bit(keys, BTN_TOOL_FINGER);
            pen = has_bit(keys, BTN_TOOL_PEN);
        }
    }
    if (has_bit(types, EV_ABS)) {
        BitArray<ABS_MAX> abs{};
        input_absinfo info{};
        if (io.event_bits(fd, EV_ABS, abs)) {
            // An axis counts only when its range can be read too, since is_absolute_pointer()
            // compares the range.
            if (has_bit(abs, ABS_X) && io.axis(fd, ABS_X, info)) {
                caps.abs_x = true;
                caps.x_range = {info.minimum, info.maximum};
                caps.x_now = info.value;
            }
            if (has_bit(abs, ABS_Y) && io.axis(fd, ABS_Y, info)) {
                caps.abs_y = true;
                caps.y_range = {info.minimum, info.maximum};
                caps.y_now = info.value;
            }
        }
    }
    BitArray<INPUT_PROP_MAX> props{};
    // A failed property query counts as not direct, so a finger tool without a pen still makes a
    // touchpad.
    const bool direct = io.properties(fd, props) && has_bit(props, INPUT_PROP_DIRECT);
    caps.touchpad = finger && !pen && !direct;
    return caps;
}

std::optional<DeviceState> query_state(int fd, bool absolute, DeviceIoctls& io) {
    BitArray<KEY_MAX> keys{};
    if (fd < 0 || !io.keys_held(fd, keys)) return std::nullopt;
    DeviceState state;
    // The range also covers codes that are no mouse button; button_bit gives 0 for them, which
    // adds nothing.
    for (unsigned code = BTN_LEFT; code <= BTN_TOUCH; ++code) {
        if (has_bit(keys, code)) state.buttons |= button_bit(static_cast<std::uint16_t>(code));
    }
    if (absolute) {
        input_absinfo info{};
        // An axis that cannot be read stays empty, and resync then keeps its last reported value.
        if (io.axis(fd, ABS_X, info)) state.abs_x = info.value;
        if (io.axis(fd, ABS_Y, info)) state.abs_y = info.value;
    }
    return state;
}

}  // namespace host::evdev
