// The input devices with pointer capabilities, as `--list` shows them: what each one is and
// can do, its stable names, whether this user can read it (and why not, and the fix), and
// which one `--mouse evdev` takes. A device that cannot be opened is still described, from
// sysfs, which anyone may read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/evdev/device_probe.h"

namespace host::evdev {

// Where the devices are: the event nodes and their by-id and by-path names, and sysfs's
// class directory (eventN/device/ holds name, phys, id/ and capabilities/).
struct DeviceTree {
    std::filesystem::path input_dir = "/dev/input";
    std::filesystem::path sysfs_dir = "/sys/class/input";
};

enum class PointerKind { kRelativeMouse, kAbsolutePointer, kTouchpad, kOther };
const char* kind_name(PointerKind kind);  // "relative mouse", ...

struct ListedAxis {
    unsigned code = 0;
    std::optional<AxisRange> range;  // none when the device could not be opened
};

// Whether this user may read the node, and if not what stands in the way.
struct NodeAccess {
    bool readable = false;
    int error = 0;  // errno of the open that failed
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::string owner_name, group_name;  // empty where the number has no name
    std::vector<std::string> acl;        // the named entries of an access ACL: "user:bob:rw-"
    // "crw-rw---- root input"; the ACL's entries after it.
    std::string why() const;
    // How to get read access.
    std::string fix() const;
};

struct ListedDevice {
    std::filesystem::path node;  // input_dir/eventN
    int number = 0;              // N
    std::vector<std::string> by_id, by_path;  // names in those directories leading to it
    DeviceIdentity identity;
    DeviceCapabilities caps;
    PointerKind kind = PointerKind::kOther;
    bool keyboard = false;  // it has letter keys too
    std::vector<std::string> buttons;
    bool wheel = false, wheel_hi_res = false, hwheel = false, hwheel_hi_res = false;
    std::vector<ListedAxis> axes;
    NodeAccess access;
    bool evdev_choice = false;  // what `--mouse evdev` takes
    // Usable as the mouse: a relative mouse or an absolute pointer.
    bool is_mouse() const { return caps.is_mouse(); }
    // "Logitech G Pro (046d:c08b, USB) /dev/input/event5"
    std::string title() const;
};

struct DeviceListing {
    bool input_dir_found = false;
    int event_nodes = 0;  // every eventN seen, pointer or not
    std::vector<ListedDevice> pointers;  // in node number order
    // The one `--mouse evdev` takes, or none.
    const ListedDevice* choice() const;
    // Why no device is usable as the mouse; empty when one is.
    std::string failure(const DeviceTree& tree) const;
};

DeviceListing list_devices(const DeviceTree& tree = {}, DeviceIoctls& io = kernel_ioctls());

// What `--list` prints: the text without the failure (which goes to standard error), the JSON
// with it.
std::string listing_text(const DeviceListing& listing);
std::string listing_json(const DeviceListing& listing, const DeviceTree& tree = {});

// The names in dir (by-id, by-path) that are links to node, sorted.
std::vector<std::string> names_linking_to(const std::filesystem::path& dir, const std::filesystem::path& node);

// The name of an absolute axis ("x", "pressure", "mt-position-x"), else "abs-0xNN".
std::string axis_name(unsigned code);

}  // namespace host::evdev
