/*
 * Finds out what an event device can send and what it holds now, from its ioctls or from the
 * bitmaps in sysfs. Both sources fill the same DeviceBits, and capabilities_of turns those into
 * the answers that decide whether a device is a mouse, going back to the descriptor only for the
 * range and value of X and Y. KernelIoctls makes the real system calls, and the functions that
 * query a descriptor reach it through the DeviceIoctls they are given. A query that fails shows up
 * as an empty optional or as fields left at their defaults.
 */
#include "host/evdev/device_probe.h"

#include <sys/ioctl.h>

#include <cstdio>
#include <cstring>

#include <array>
#include <climits>
#include <fstream>
#include <sstream>
#include <vector>

namespace host::evdev {

namespace {

// The kernel's bitmaps are arrays of unsigned long, so the word size follows the platform: 64 bits
// or 32.
constexpr std::size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;

// kMaxBit is the highest bit number, not a count. KEY_MAX is 767, and 767 / 64 + 1 gives 12 words,
// exactly the 768 bits needed.
template <std::size_t kMaxBit>
using BitArray = std::array<unsigned long, kMaxBit / kBitsPerLong + 1>;

// bit must lie within the array, as nothing checks it here. With 64-bit words BTN_LEFT, 272, is
// bit 16 of word 4.
template <std::size_t N>
bool has_bit(const std::array<unsigned long, N>& bits, unsigned bit) {
    return (bits[bit / kBitsPerLong] >> (bit % kBitsPerLong)) & 1UL;
}

// The ioctl requests carry the buffer's size in bytes, not in words or bits.
int bytes_of(std::span<unsigned long> bits) {
    return static_cast<int>(bits.size_bytes());
}

class KernelIoctls final : public DeviceIoctls {
public:
    // A successful EVIOCGBIT returns the number of bytes copied, so success is tested as not
    // negative and not as zero.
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
        // The request takes the address of an int, hence the copy.
        int id = clock;
        return ::ioctl(fd, EVIOCSCLOCKID, &id) >= 0;
    }
    bool name(int fd, std::string& out) override { return text(fd, EVIOCGNAME(kTextBytes), out); }
    bool phys(int fd, std::string& out) override { return text(fd, EVIOCGPHYS(kTextBytes), out); }
    bool id(int fd, input_id& out) override { return ::ioctl(fd, EVIOCGID, &out) >= 0; }

private:
    static constexpr unsigned kTextBytes = 256;
    static bool text(int fd, unsigned long request, std::string& out) {
        std::array<char, kTextBytes> buf{};
        const int n = ::ioctl(fd, request, buf.data());
        if (n < 0) return false;
        // strnlen stops at the buffer's end, so a text that fills it without a terminator is still
        // read within bounds. On failure out is left as it was.
        out.assign(buf.data(), ::strnlen(buf.data(), buf.size()));
        return true;
    }
};

// Words of bits as the ioctls give them, into a bitset.
template <std::size_t N, std::size_t W>
void take_words(const std::array<unsigned long, W>& words, std::bitset<N>& out) {
    // Bits are only set and never cleared, so out should start empty. The words must cover all N
    // bits, as has_bit does not check.
    for (std::size_t bit = 0; bit < N; ++bit)
        if (has_bit(words, static_cast<unsigned>(bit))) out.set(bit);
}

template <std::size_t N>
bool ask_bits(int fd, DeviceIoctls& io, unsigned type, std::bitset<N>& out) {
    // N is a count such as KEY_CNT, while BitArray wants the highest bit number, hence N - 1.
    BitArray<N - 1> words{};
    if (!io.event_bits(fd, type, words)) return false;
    take_words(words, out);
    return true;
}

// A sysfs bitmap: hexadecimal words, the most significant first.
template <std::size_t N>
bool sysfs_bits(const std::filesystem::path& file, std::bitset<N>& out) {
    // Returns false if the file does not open or a word is not hexadecimal. out is touched only
    // after every word has been parsed, so a bad file leaves no partial result; an empty file
    // counts as success with no bits.
    std::ifstream in(file);
    if (!in) return false;
    std::vector<unsigned long> words;
    std::string word;
    while (in >> word) {
        std::size_t used = 0;
        try {
            words.push_back(std::stoul(word, &used, 16));
        } catch (const std::exception&) {
            return false;
        }
        // stoul stops quietly at the first character it cannot use, so "12zz" would pass as 0x12
        // without this check.
        if (used != word.size()) return false;
    }
    // The words are walked from the last, which holds bit 0. With 64-bit words "3 0" sets bits 64
    // and 65: the 0 fills places 0 to 63 and the 3 starts at 64. The words may reach beyond N, so
    // higher bits are dropped.
    std::size_t bit = 0;
    for (auto it = words.rbegin(); it != words.rend(); ++it)
        for (std::size_t b = 0; b < kBitsPerLong; ++b, ++bit)
            if (bit < N && ((*it >> b) & 1UL)) out.set(bit);
    return true;
}

}  // namespace

// Created on the first call and kept until the program ends, so the reference may be held. Sharing
// one object is fine because it has no state.
DeviceIoctls& kernel_ioctls() {
    static KernelIoctls kernel;
    return kernel;
}

std::optional<DeviceBits> read_bits(int fd, DeviceIoctls& io) {
    DeviceBits bits;
    // This first question doubles as the test for an event device. The later ones may fail without
    // spoiling the result: their set just stays empty.
    if (!ask_bits(fd, io, 0, bits.types)) return std::nullopt;
    if (bits.types.test(EV_REL)) ask_bits(fd, io, EV_REL, bits.rel);
    if (bits.types.test(EV_KEY)) ask_bits(fd, io, EV_KEY, bits.keys);
    if (bits.types.test(EV_ABS)) ask_bits(fd, io, EV_ABS, bits.abs);
    BitArray<INPUT_PROP_MAX> props{};
    if (io.properties(fd, props)) take_words(props, bits.props);
    return bits;
}

std::optional<DeviceBits> read_sysfs_bits(const std::filesystem::path& device_dir) {
    DeviceBits bits;
    const auto caps = device_dir / "capabilities";
    // Only the event types are required. A missing key, rel, abs or properties file leaves that
    // set empty.
    if (!sysfs_bits(caps / "ev", bits.types)) return std::nullopt;
    sysfs_bits(caps / "key", bits.keys);
    sysfs_bits(caps / "rel", bits.rel);
    sysfs_bits(caps / "abs", bits.abs);
    sysfs_bits(device_dir / "properties", bits.props);
    return bits;
}

DeviceCapabilities capabilities_of(const DeviceBits& bits, int fd, DeviceIoctls& io) {
    DeviceCapabilities caps;
    caps.event_device = true;
    caps.rel_x = bits.rel.test(REL_X);
    caps.rel_y = bits.rel.test(REL_Y);
    caps.btn_left = bits.keys.test(BTN_LEFT);
    caps.btn_right = bits.keys.test(BTN_RIGHT);
    caps.btn_middle = bits.keys.test(BTN_MIDDLE);
    caps.btn_touch = bits.keys.test(BTN_TOUCH);
    caps.ranges_known = fd >= 0;
    input_absinfo info{};
    // Without a descriptor the bit alone makes the axis present, with range 0..0, and ranges_known
    // tells is_absolute_pointer() not to judge that range. With a descriptor, an axis that does
    // not answer counts as absent.
    if (bits.abs.test(ABS_X) && (fd < 0 || io.axis(fd, ABS_X, info))) {
        caps.abs_x = true;
        caps.x_range = {info.minimum, info.maximum};
        caps.x_now = info.value;
    }
    // Cleared so that nothing of the answer for X can carry over to Y.
    info = {};
    if (bits.abs.test(ABS_Y) && (fd < 0 || io.axis(fd, ABS_Y, info))) {
        caps.abs_y = true;
        caps.y_range = {info.minimum, info.maximum};
        caps.y_now = info.value;
    }
    const bool finger = bits.keys.test(BTN_TOOL_FINGER), pen = bits.keys.test(BTN_TOOL_PEN);
    // A pen tool points to a drawing tablet that also senses fingers, and INPUT_PROP_DIRECT to a
    // touchscreen; both stay eligible as absolute pointers.
    caps.touchpad = finger && !pen && !bits.props.test(INPUT_PROP_DIRECT);
    return caps;
}

std::string bus_name(unsigned bus) {
    switch (bus) {
        case BUS_USB: return "USB";
        case BUS_BLUETOOTH: return "Bluetooth";
        case BUS_I8042: return "PS/2";
        case BUS_VIRTUAL: return "virtual";
        case BUS_I2C: return "I2C";
        case BUS_HOST: return "host";
        case BUS_RMI: return "RMI";
        case BUS_PCI: return "PCI";
        default: break;
    }
    // A bus not named above shows its number: 0 gives "bus 0000".
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "bus %04x", bus & 0xFFFFU);
    return buf.data();
}

std::string DeviceIdentity::vid_pid() const {
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "%04x:%04x", vendor & 0xFFFFU, product & 0xFFFFU);
    return buf.data();
}

// The three questions are independent and their failures are ignored, so a device without a phys
// still gets its name and ids.
DeviceIdentity probe_identity(int fd, DeviceIoctls& io) {
    DeviceIdentity d;
    input_id id{};
    io.name(fd, d.name);
    io.phys(fd, d.phys);
    if (io.id(fd, id)) {
        d.bus = id.bustype;
        d.vendor = id.vendor;
        d.product = id.product;
    }
    return d;
}

std::string device_title(const DeviceIdentity& id, const std::string& node) {
    if (id == DeviceIdentity{}) return node;  // nothing could be asked
    // A device that gives ids but no name still gets a full title, such as "(no name) (0001:0002,
    // USB) /dev/input/event4".
    const std::string name = id.name.empty() ? "(no name)" : id.name;
    return name + " (" + id.vid_pid() + ", " + bus_name(id.bus) + ") " + node;
}

DeviceCapabilities probe_capabilities(int fd, DeviceIoctls& io) {
    const auto bits = read_bits(fd, io);
    // The default result has event_device false, which sets a device that did not answer apart
    // from one that answered but can do little.
    if (!bits) return {};
    return capabilities_of(*bits, fd, io);
}

std::optional<DeviceState> query_state(int fd, bool absolute, DeviceIoctls& io) {
    BitArray<KEY_MAX> keys{};
    // A negative fd is turned away before any ioctl. An empty result means the state is unknown,
    // which differs from a DeviceState with no buttons held.
    if (fd < 0 || !io.keys_held(fd, keys)) return std::nullopt;
    DeviceState state;
    // The range also takes in the codes between the mouse buttons and BTN_TOUCH; button_bit
    // decides what each held code adds to the mask.
    for (unsigned code = BTN_LEFT; code <= BTN_TOUCH; ++code) {
        if (has_bit(keys, code)) state.buttons |= button_bit(static_cast<std::uint16_t>(code));
    }
    if (absolute) {
        input_absinfo info{};
        // An axis that cannot be read keeps the default of DeviceState, and the buttons are still
        // returned.
        if (io.axis(fd, ABS_X, info)) state.abs_x = info.value;
        if (io.axis(fd, ABS_Y, info)) state.abs_y = info.value;
    }
    return state;
}

}  // namespace host::evdev
