// Several devices watched at once, for the live diagnosis: each one followed across a
// disconnection, all of them behind one descriptor (an epoll set of theirs), so a host waits
// on them as on one source. The driver gets every device's motion and buttons; each device's reports go to
// its own observers as well as to those of the whole.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/evdev/device_follower.h"
#include "host/evdev/mouse_source.h"

namespace host::evdev {

class MultiSource final : public EvdevMouseSource, private MouseEventObserver {
public:
    // devices: followed devices (at least one). not_watched: the mice left out and why, said at
    // exit.
    MultiSource(std::vector<std::unique_ptr<FollowedDevice>> devices, std::vector<std::string> not_watched);

    int fd() const override { return epoll_.get(); }
    void read_ready(machine::InputSink& sink, std::uint64_t now_us) override;
    int mouse_buttons() const override { return buttons_; }

    std::size_t size() const { return devices_.size(); }
    FollowedDevice& device(std::size_t i) { return *devices_[i]; }
    // What each device said (went away, came back), and what was left out.
    void update_message();

private:
    void device_report(std::span<const input_event> events) override { observers_.device_report(events); }
    void rebuild_watch();

    std::vector<std::unique_ptr<FollowedDevice>> devices_;
    std::vector<std::string> not_watched_;
    std::vector<int> watched_fds_;  // the descriptors in the epoll set, one a device
    UniqueFd epoll_;
    int buttons_ = 0;
};

// Every readable mouse under input_dir, or a NoMouseSource saying why there is none.
std::unique_ptr<EvdevMouseSource> select_all_mice(const std::filesystem::path& input_dir = "/dev/input",
                                             DeviceIoctls& io = kernel_ioctls(),
                                             const std::filesystem::path& sysfs_dir = "/sys/class/input");

// The devices the settings name (each as for MOUSETEST_MOUSE, or "all" alone), watched at once;
// a setting that cannot be used, or names several mice, comes back as that NoMouseSource.
std::unique_ptr<EvdevMouseSource> select_several_mice(const std::vector<std::string>& settings,
                                                 const std::filesystem::path& input_dir = "/dev/input",
                                                 DeviceIoctls& io = kernel_ioctls(),
                                                 const std::filesystem::path& sysfs_dir = "/sys/class/input");

}  // namespace host::evdev
