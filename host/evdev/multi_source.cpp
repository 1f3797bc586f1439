/*
 * Watches several mice as if they were one source. The two select functions build the list of
 * followed devices, and MultiSource joins their descriptors in one epoll set and forwards their
 * reports to its own observers. A host waits on fd() and then calls read_ready, which reads the
 * devices and makes a new epoll set when one of their descriptors has changed. After such a change
 * fd() can return another number, so it has to be asked for again, not kept.
 */
#include "host/evdev/multi_source.h"

#include <sys/epoll.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "host/evdev/device_list.h"
#include "host/evdev/source_select.h"

namespace host::evdev {

namespace fs = std::filesystem;

// Ownership of the devices moves in before the loop, since each is given this object as an
// observer and is asked for its buttons and description.
MultiSource::MultiSource(std::vector<std::unique_ptr<FollowedDevice>> devices, std::vector<std::string> not_watched)
    : devices_(std::move(devices)), not_watched_(std::move(not_watched)) {
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        devices_[i]->add_observer(*this);
        // The whole has as many buttons as its best device: mice with 3 and 5 buttons give 5.
        buttons_ = std::max(buttons_, devices_[i]->mouse_buttons());
        description_ += (i ? "; " : "") + devices_[i]->description();
    }
    rebuild_watch();
    update_message();
}

// Must run after any change in devices_ or their descriptors: read_ready compares against the
// watched_fds_ filled here.
void MultiSource::rebuild_watch() {
    // A new set whenever a descriptor changes: a number closed with one device may be reused
    // by another, so the old set's entries are not edited one by one.
    epoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    watched_fds_.clear();
    for (const auto& d : devices_) {
        const int fd = d->fd();
        // Pushed even when negative, so that watched_fds_[i] stays the descriptor of devices_[i].
        // A device without one is left out of the epoll set only.
        watched_fds_.push_back(fd);
        if (fd < 0 || !epoll_) continue;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &ev);
    }
}

void MultiSource::read_ready(machine::InputSink& sink, std::uint64_t now_us) {
    bool changed = false;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        // Every device is read, whichever one woke the host; the epoll set is not asked which is
        // ready.
        devices_[i]->read_ready(sink, now_us);
        if (devices_[i]->fd() != watched_fds_[i]) changed = true;
    }
    // One rebuild after the loop covers any number of devices that changed in the same pass.
    if (changed) {
        rebuild_watch();
        update_message();
    }
}

void MultiSource::update_message() {
    message_.clear();
    for (const auto& d : devices_)
        if (!d->message().empty()) message_ += (message_.empty() ? "" : "\n") + d->message();
    for (const auto& why : not_watched_) message_ += (message_.empty() ? "" : "\n") + why;
}

std::unique_ptr<EvdevMouseSource> select_all_mice(const fs::path& input_dir, DeviceIoctls& io, const fs::path& sysfs_dir) {
    const DeviceTree tree{input_dir, sysfs_dir};
    const DeviceListing listing = list_devices(tree, io);
    std::vector<std::unique_ptr<FollowedDevice>> devices;
    std::vector<std::string> not_watched;
    for (const ListedDevice& d : listing.pointers) {
        if (!d.is_mouse()) continue;
        if (!d.access.readable) {
            not_watched.push_back("mousetest: not watched: " + d.title() + ": cannot be read (" + d.access.why() +
                                  "; " + d.access.fix() + ")");
            continue;
        }
        // The node was listed as readable, but opening it can still fail, so the result is checked
        // below.
        auto source = follow(open_device(d.node.string(), io), input_dir, io);
        if (auto* followed = dynamic_cast<FollowedDevice*>(source.get())) {
            (void)source.release();
            // Ownership passes from source to the typed pointer; without the release above, two
            // owners would delete the same device.
            devices.emplace_back(followed);
        } else {
            not_watched.push_back(source->message());
        }
    }
    if (devices.empty()) {
        std::string why = listing.failure(tree);
        if (why.empty()) why = "no mouse could be opened";
        return std::make_unique<NoMouseSource>("mousetest: " + why);
    }
    return std::make_unique<MultiSource>(std::move(devices), std::move(not_watched));
}

std::unique_ptr<EvdevMouseSource> select_several_mice(const std::vector<std::string>& settings, const fs::path& input_dir,
                                                 DeviceIoctls& io, const fs::path& sysfs_dir) {
    if (settings.size() == 1 && settings.front() == "all") return select_all_mice(input_dir, io, sysfs_dir);
    std::vector<std::unique_ptr<FollowedDevice>> devices;
    std::set<fs::path> seen;
    for (const std::string& setting : settings) {
        auto source = select_mouse_source(setting.c_str(), input_dir, io, sysfs_dir);
        if (source == nullptr) continue;
        // A source without buttons stands for a failure here, and one such setting ends the whole
        // selection.
        if (source->mouse_buttons() == 0) return source;  // the reason, or the usage error
        auto* device = dynamic_cast<DeviceSource*>(source.get());
        if (device == nullptr)
            return std::make_unique<NoMouseSource>("mousetest: " + setting +
                                                   ": several mice are watched as devices; a recording is replayed alone");
        std::error_code ec;
        // Links are resolved so that two names of one node, such as a link and its target, count
        // as the same mouse. If resolving fails, the path is compared as given.
        const fs::path real = fs::canonical(device->path(), ec);
        if (!seen.insert(ec ? fs::path(device->path()) : real).second) continue;  // named twice
        auto followed = follow(std::move(source), input_dir, io);
        // The unchecked cast rests on follow() making a FollowedDevice of a DeviceSource, which
        // the test above has established.
        devices.emplace_back(static_cast<FollowedDevice*>(followed.release()));
    }
    // Reached when settings is empty or select_mouse_source gave null for each of them.
    if (devices.empty()) return nullptr;
    return std::make_unique<MultiSource>(std::move(devices), std::vector<std::string>{});
}

}  // namespace host::evdev
