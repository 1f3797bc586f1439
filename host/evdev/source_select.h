// Chooses the mouse source from the MOUSETEST_MOUSE setting: an event device by path, the
// first mouse found ("evdev"), a recording of an event device (a regular file or FIFO), or a
// mouse named by its by-id name, its VID:PID or a part of its name.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/evdev/mouse_source.h"

namespace host::evdev {

inline constexpr const char* kSettingName = "MOUSETEST_MOUSE";
inline constexpr const char* kFirstMouseSetting = "evdev";
inline constexpr const char* kEveryMouseSetting = "all";  // several at once: multi_source.h

// The source the setting names, or nullptr when it is unset or empty (the terminal's own
// mouse). A source that cannot be used is a NoMouseSource carrying the reason; a setting that
// names several mice is one whose usage_error() is set, its message listing them.
// io: the devices' ioctls, the kernel's unless a test fakes them; sysfs_dir: where devices
// that cannot be opened are described.
std::unique_ptr<EvdevMouseSource> select_mouse_source(
    const char* setting, const std::filesystem::path& input_dir = "/dev/input",
    DeviceIoctls& io = kernel_ioctls(), const std::filesystem::path& sysfs_dir = "/sys/class/input");

// The mice a setting that is no path names: a by-id name (a name under input_dir/by-id), a
// VID:PID (hexadecimal, "046d:c08b"), or a part of the device's name, case aside (a name that
// is the whole of one device's name picks it among longer ones). Nodes, in number order.
struct NameMatch {
    std::vector<std::filesystem::path> nodes;
    std::vector<std::string> titles;  // of those nodes, for the message
    std::string not_mice;             // the devices it names that are no mouse, if it names no mouse
};
NameMatch match_mouse_name(const std::string& setting, const std::filesystem::path& input_dir,
                           DeviceIoctls& io, const std::filesystem::path& sysfs_dir);

// An event device by path, checked to be a mouse (relative, or an absolute pointer).
std::unique_ptr<EvdevMouseSource> open_device(const std::string& path,
                                         DeviceIoctls& io = kernel_ioctls());
// A recording by path.
std::unique_ptr<EvdevMouseSource> open_recording(const std::string& path);
// The first relative mouse under input_dir, else the first absolute pointer: in each search
// the by-id names ending in -event-mouse first, then the event nodes in number order.
std::unique_ptr<EvdevMouseSource> find_mouse(const std::filesystem::path& input_dir,
                                        DeviceIoctls& io = kernel_ioctls());

// The devices find_mouse tries, in order, each once.
std::vector<std::filesystem::path> mouse_candidates(const std::filesystem::path& input_dir);

// Why path could not be opened (errno error), with the usual way to get access.
std::string open_failure_message(const std::string& path, int error, bool device);

}  // namespace host::evdev
