/*
 * Keeps one mouse readable across disconnections. While the device is open, fd() and read_ready go
 * to it; when a read finds it unplugged, went_away drops it and fd() gives the inotify watch
 * instead. Events on that watch lead look_for_return to try the named nodes until try_node
 * recognises the mouse by the identity recorded at the start. Because the descriptor changes with
 * the state, a caller must ask for fd() again after read_ready.
 */
#include "host/evdev/device_follower.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/evdev/device_list.h"
#include "host/interrupted_retry.h"

namespace host::evdev {

namespace fs = std::filesystem;

// Members are initialised in the order the class declares them, so device_ and input_dir_ must
// stay ahead of those computed from them; the parameter device is already empty by then.
FollowedDevice::FollowedDevice(std::unique_ptr<DeviceSource> device, fs::path input_dir, DeviceIoctls& io)
    : device_(std::move(device)),
      input_dir_(std::move(input_dir)),
      io_(io),
      identity_(device_->identity()),
      by_id_(names_linking_to(input_dir_ / "by-id", device_->path())),
      absolute_(device_->absolute()),
      buttons_(device_->mouse_buttons()),
      // Watched from the start, so a return right after the loss is not missed.
      watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    description_ = device_->description();
    first_node_ = fs::path(device_->path()).filename().string();
    device_->add_observer(*this);
    // If the watch cannot be set the device is still read, but once gone it is not looked for.
    if (watch_ && ::inotify_add_watch(watch_.get(), input_dir_.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO) < 0)
        watch_.reset();
    start_us_ = stamp_now_us_();
}

int FollowedDevice::fd() const {
    if (device_) return device_->fd();
    return watch_.get();
}

void FollowedDevice::read_ready(machine::InputSink& sink, std::uint64_t now_us) {
    if (!device_) {
        look_for_return(sink);
        return;
    }
    device_->read_ready(sink, now_us);
    // Tested after the read has returned, because went_away destroys the source.
    if (device_->unplugged()) went_away();
}

void FollowedDevice::went_away() {
    // Must be asked before the reset below, which in turn precedes update_message, since that
    // chooses its wording by whether device_ is set.
    gone_at_us_ = device_->gone_at_us().value_or(stamp_now_us_());
    gone_when_ = when_text(gone_at_us_, start_us_);
    ++disconnections_;
    device_.reset();
    update_message();
    if (connection_ != nullptr) connection_->disconnected(gone_at_us_);
}

void FollowedDevice::look_for_return(machine::InputSink&) {
    if (!watch_) return;
    // The nodes the events name; on an overflow, every node.
    std::vector<fs::path> tried;
    bool everything = false;
    alignas(inotify_event) std::array<char, 4096> buf{};
    // Reads until the non-blocking watch has no more, so one wake-up handles all queued events.
    for (;;) {
        const ssize_t n = retry_interrupted([&] { return ::read(watch_.get(), buf.data(), buf.size()); });
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event ev{};
            std::memcpy(&ev, buf.data() + at, sizeof ev);
            if ((ev.mask & IN_Q_OVERFLOW) != 0) everything = true;
            if (ev.len > 0) {
                // The name is padded with zero bytes up to ev.len, so its real length has to be
                // measured.
                const std::string name(buf.data() + at + sizeof(inotify_event), ::strnlen(buf.data() + at + sizeof(inotify_event), ev.len));
                if (name.rfind("event", 0) == 0) tried.push_back(input_dir_ / name);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
        }
    }
    // An overflow means events were lost, so the names gathered may lack the one that matters.
    if (everything) {
        tried.clear();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(input_dir_, ec))
            if (entry.path().filename().string().rfind("event", 0) == 0) tried.push_back(entry.path());
    }
    // A node is often named twice, when created and when its attributes change; unique drops only
    // neighbours, hence the sort.
    std::sort(tried.begin(), tried.end());
    tried.erase(std::unique(tried.begin(), tried.end()), tried.end());
    for (const fs::path& node : tried)
        if (try_node(node)) return;
}

bool FollowedDevice::try_node(const fs::path& node) {
    UniqueFd fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return false;  // not there, or not readable yet: its mode comes as an attribute change
    const DeviceCapabilities caps = probe_capabilities(fd.get(), io_);
    if (!caps.is_mouse() || caps.absolute() != absolute_) return false;
    const DeviceIdentity id = probe_identity(fd.get(), io_);
    if (id.vendor != identity_.vendor || id.product != identity_.product) return false;
    const std::vector<std::string> names = names_linking_to(input_dir_ / "by-id", node);
    // An empty phys is no match, or two devices that both lack one would pass as the same place.
    const bool same_place = !id.phys.empty() && id.phys == identity_.phys;
    const bool same_link = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
        return std::find(by_id_.begin(), by_id_.end(), n) != by_id_.end();
    });
    // Any one of the three is enough: a mouse moved to another port has a new phys but can still
    // match by link or name.
    if (!same_place && !same_link && id.name != identity_.name) return false;
    device_ = std::make_unique<DeviceSource>(std::move(fd), node.string(), caps, io_);
    // The source is a new object, so the observer has to be registered again.
    device_->add_observer(*this);
    const std::int64_t now = stamp_now_us_();
    // Gone at 12.0 s and back at 15.5 s adds 3.5 s; a negative difference counts as 0.
    gone_total_us_ += std::max<std::int64_t>(now - gone_at_us_, 0);
    description_ = device_->description();
    update_message();
    if (connection_ != nullptr) connection_->reconnected(now, description_);
    return true;
}

std::string FollowedDevice::label() const {
    // Uses the first node even after a return at another, so the label stays the same.
    return first_node_ + " " + (identity_.name.empty() ? identity_.vid_pid() : identity_.name);
}

void FollowedDevice::update_message() {
    const std::string times = disconnections_ == 1 ? "once" : std::to_string(disconnections_) + " times";
    if (!device_) {
        message_ = "mousetest: " + description_ + ": the device went away " + gone_when_ +
                   (disconnections_ > 1 ? " (gone " + times + ")" : "") + " and did not come back";
        return;
    }
    std::array<char, 32> total{};
    std::snprintf(total.data(), total.size(), "%.1f s", static_cast<double>(gone_total_us_) / 1e6);
    message_ = "mousetest: " + description_ + ": the device went away " + times + ", for " + total.data() +
               " in all, and was followed again each time it came back";
}

std::unique_ptr<EvdevMouseSource> follow(std::unique_ptr<EvdevMouseSource> source, const fs::path& input_dir, DeviceIoctls& io) {
    auto* device = dynamic_cast<DeviceSource*>(source.get());
    if (device == nullptr) return source;
    // Both pointers own the device until the release that follows, so nothing that can throw may
    // come between.
    std::unique_ptr<DeviceSource> owned(device);
    (void)source.release();
    return std::make_unique<FollowedDevice>(std::move(owned), input_dir, io);
}

}  // namespace host::evdev
