// A device followed across a disconnection, for the live diagnosis: when it goes away it is
// watched for under the input directory (inotify), and a device that comes back with the same
// vendor:product and the same place, name or by-id name is opened again and read on.
//
// inotify rather than udev through libudev: the event nodes under /dev/input are all the
// device needs, inotify is the kernel's own and needs no library or daemon (the text console
// of a machine without udev, a container, the test guest), and udev's by-id links come after
// the node, which is opened as soon as it can be read (a node whose mode udev has not set yet
// is tried again when its attributes change).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/evdev/mouse_source.h"

namespace host::evdev {

// Told when the followed device goes and comes back (times on the stamp clock).
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    virtual void disconnected(std::int64_t at_us) = 0;
    virtual void reconnected(std::int64_t at_us, const std::string& title) = 0;
};

class FollowedDevice final : public EvdevMouseSource, private MouseEventObserver {
public:
    // device: open; input_dir: where it comes back; io: the ioctls of the devices tried.
    FollowedDevice(std::unique_ptr<DeviceSource> device, std::filesystem::path input_dir,
                   DeviceIoctls& io = kernel_ioctls());

    // The device while it is there; the watch of the input directory while it is gone.
    int fd() const override;
    void read_ready(machine::InputSink& sink, std::uint64_t now_us) override;
    int mouse_buttons() const override { return buttons_; }
    // The device's while it is there.
    std::optional<AbsoluteAxes> absolute_axes() const override {
        return device_ ? device_->absolute_axes() : std::nullopt;
    }

    void set_connection_observer(ConnectionObserver* observer) { connection_ = observer; }
    bool connected() const { return device_ != nullptr; }
    const DeviceIdentity& identity() const { return identity_; }
    // "event5 Logitech G Pro": the node it was first found at and its name, for a row.
    std::string label() const;
    int disconnections() const { return disconnections_; }

private:
    void device_report(std::span<const input_event> events) override { observers_.device_report(events); }
    void went_away();
    void look_for_return(machine::InputSink& sink);
    bool try_node(const std::filesystem::path& node);
    void update_message();

    std::unique_ptr<DeviceSource> device_;
    std::filesystem::path input_dir_;
    DeviceIoctls& io_;
    DeviceIdentity identity_;
    std::vector<std::string> by_id_;
    bool absolute_;
    int buttons_;
    UniqueFd watch_;  // inotify on input_dir
    ConnectionObserver* connection_ = nullptr;
    int disconnections_ = 0;
    std::int64_t start_us_ = 0, gone_at_us_ = 0, gone_total_us_ = 0;
    std::string gone_when_;  // when_text of the last disconnection
    std::string first_node_;
};

// Wraps a device source to be followed; any other source comes back as it was.
std::unique_ptr<EvdevMouseSource> follow(std::unique_ptr<EvdevMouseSource> source,
                                    const std::filesystem::path& input_dir = "/dev/input",
                                    DeviceIoctls& io = kernel_ioctls());

}  // namespace host::evdev
