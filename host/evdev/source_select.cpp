/*
 * Turns one setting string into an opened mouse source, or into a NoMouseSource that carries a
 * message for the user. select_mouse_source tries the fixed keywords, then the string as a path,
 * and then, when no such path exists, as a name looked up among the listed devices. A device,
 * whether named or searched for, goes through try_device, which opens it, probes it and checks its
 * kind; a regular file or FIFO goes to open_recording instead. The functions share no state: the
 * ioctls and directories are passed down from the caller, and a descriptor is owned by a UniqueFd
 * until a source takes it over.
 */
#include "host/evdev/source_select.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

#include "host/evdev/device_list.h"
#include "host/evdev/device_probe.h"
#include "host/evdev/recording_format.h"
#include "host/interrupted_retry.h"

namespace host::evdev {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMouseIdSuffix = "-event-mouse";
constexpr const char* kGroupHint =
    "add yourself to the 'input' group and log in again, or run with access to it";

std::string prefixed(const std::string& path, const std::string& text) {
    return "mousetest: " + path + ": " + text;
}

// The number of an eventN node, or -1 for any other name.
long event_number(const std::string& name) {
    // rfind from position 0 can match only at the start, so this is a prefix test. A bare "event"
    // is refused here because all_of accepts an empty string, and stol would then throw.
    if (name.rfind("event", 0) != 0 || name.size() == 5) return -1;
    const std::string digits = name.substr(5);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    // Nine digits, at most 999999999, fit even a 32-bit long, so stol cannot throw for range; a
    // longer number counts as no event node.
    return digits.size() > 9 ? -1 : std::stol(digits);
}

int open_read_only(const std::string& path) {
    // With O_NONBLOCK, opening a FIFO for reading returns at once even when nobody writes to it
    // yet, and O_CLOEXEC keeps the descriptor out of programs started later.
    return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

// Which devices a search takes.
enum class Want { kAnyMouse, kRelativeMouse, kAbsolutePointer };

constexpr const char* kMouseKinds =
    "relative X and Y motion and a left button, or absolute X and Y with a left button or touch "
    "(a tablet, a touchscreen, a virtual machine's pointer)";

// Opens and checks a device; returns the source or sets *error / *reason.
std::unique_ptr<EvdevMouseSource> try_device(const std::string& path, Want want, DeviceIoctls& io,
                                        int* error, std::string* reason) {
    // Each early return below closes the descriptor through UniqueFd. *error is an errno only when
    // the open itself failed and 0 when the device opened but was refused; find_mouse relies on
    // that difference to tell missing permission from a device of another kind.
    UniqueFd fd(open_read_only(path));
    if (!fd) {
        *error = errno;
        *reason = open_failure_message(path, errno, true);
        return nullptr;
    }
    const DeviceCapabilities caps = probe_capabilities(fd.get(), io);
    *error = 0;
    if (!caps.event_device) {
        *reason = prefixed(path, "not an input event device");
        return nullptr;
    }
    const bool fits = want == Want::kAnyMouse          ? caps.is_mouse()
                      : want == Want::kRelativeMouse ? caps.is_relative_mouse()
                                                     : caps.absolute();
    // The text suits kAnyMouse, the one case where it is shown: find_mouse, which asks for the
    // narrower kinds, discards the reason.
    if (!fits) {
        *reason = prefixed(path, std::string("not a mouse (it has neither ") +
                                     "relative X and Y motion with a left button nor absolute "
                                     "X and Y with a left button or touch)");
        return nullptr;
    }
    return std::make_unique<DeviceSource>(std::move(fd), path, caps, io);
}

std::string lower(std::string s) {
    // Only ASCII letters change, whatever the locale, so the bytes of a UTF-8 name outside A to Z
    // are compared as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool is_hex4(std::string_view s) {
    return s.size() == 4 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// "046d:c08b" as vendor and product.
std::optional<std::pair<unsigned, unsigned>> vid_pid_of(const std::string& s) {
    // Four digits, a colon and four digits make the nine characters. The checks also keep stoul
    // from throwing: "046d:c08b" gives 0x046d (1133) and 0xc08b (49291), while "46d:c08b" is no ID
    // and is searched for as part of a name.
    if (s.size() != 9 || s[4] != ':' || !is_hex4(s.substr(0, 4)) || !is_hex4(s.substr(5))) return std::nullopt;
    return std::pair{static_cast<unsigned>(std::stoul(s.substr(0, 4), nullptr, 16)),
                     static_cast<unsigned>(std::stoul(s.substr(5), nullptr, 16))};
}

}  // namespace

NameMatch match_mouse_name(const std::string& setting, const fs::path& input_dir, DeviceIoctls& io,
                           const fs::path& sysfs_dir) {
    NameMatch out;
    if (setting.empty()) return out;
    const DeviceListing listing = list_devices(DeviceTree{input_dir, sysfs_dir}, io);
    // These pointers point into listing, which must therefore stay alive and unchanged until the
    // results are copied out.
    std::vector<const ListedDevice*> named;
    if (setting.find('/') == std::string::npos) {
        for (const ListedDevice& d : listing.pointers)
            if (std::find(d.by_id.begin(), d.by_id.end(), setting) != d.by_id.end()) named.push_back(&d);
    }
    // The ways of naming are tried in order and not mixed: an exact by-id name wins, and a setting
    // in VID:PID form is not also searched for as part of a name.
    if (named.empty()) {
        if (const auto ids = vid_pid_of(setting)) {
            for (const ListedDevice& d : listing.pointers)
                if (d.identity.vendor == ids->first && d.identity.product == ids->second) named.push_back(&d);
        } else {
            const std::string part = lower(setting);
            std::vector<const ListedDevice*> whole;
            for (const ListedDevice& d : listing.pointers) {
                const std::string name = lower(d.identity.name);
                if (name.find(part) == std::string::npos) continue;
                named.push_back(&d);
                // Only mice count as whole matches, so a keyboard with exactly this name does not
                // hide a mouse with a longer one.
                if (name == part && d.is_mouse()) whole.push_back(&d);
            }
            // With devices "Mouse A" and "Mouse A Pro", the setting "mouse a" matches both in part
            // but only the first in whole, so the first is taken. Two devices with the same whole
            // name leave the choice open, and all partial matches stay.
            if (whole.size() == 1) named = whole;
        }
    }
    std::vector<const ListedDevice*> mice;
    // Other pointers are left out as soon as one mouse matches, so a name shared by a mouse and a
    // non-mouse is not ambiguous. nodes and titles are filled together and keep the same order.
    for (const ListedDevice* d : named)
        if (d->is_mouse()) mice.push_back(d);
    for (const ListedDevice* d : mice) {
        out.nodes.push_back(d->node);
        out.titles.push_back(d->title());
    }
    if (mice.empty()) {
        for (const ListedDevice* d : named)
            out.not_mice += (out.not_mice.empty() ? "" : "; ") + d->title() + ", a " + kind_name(d->kind);
    }
    return out;
}

std::string open_failure_message(const std::string& path, int error, bool device) {
    switch (error) {
        case EACCES:
        case EPERM:
            return prefixed(path, device ? std::string("permission denied (read access to the "
                                                       "device is needed: ") +
                                               kGroupHint + ")"
                                         : "permission denied (read access to the file is needed)");
        case ENOENT:
            return prefixed(path, device ? "no such device" : "no such file");
        case ENODEV:
        case ENXIO:
            return prefixed(path, "no such device (unplugged?)");
        default:
            return prefixed(path, std::generic_category().message(error));
    }
}

std::unique_ptr<EvdevMouseSource> open_device(const std::string& path, DeviceIoctls& io) {
    int error = 0;
    std::string reason;
    if (auto source = try_device(path, Want::kAnyMouse, io, &error, &reason)) return source;
    return std::make_unique<NoMouseSource>(reason);
}

std::unique_ptr<EvdevMouseSource> open_recording(const std::string& path) {
    UniqueFd fd(open_read_only(path));
    if (!fd) return std::make_unique<NoMouseSource>(open_failure_message(path, errno, false));
    struct stat st {};
    const bool fifo = ::fstat(fd.get(), &st) == 0 && S_ISFIFO(st.st_mode);
    if (fifo) return std::make_unique<RecordingSource>(std::move(fd), path, fifo);
    // A file is read whole first: one that is not a recording, is empty or is cut short is
    // said to be so before the terminal is taken, and its device's name is known for the title.
    RecordingDecoder decoder;
    // The decoded events are thrown away: this pass is for the decoder's verdict and the device
    // name.
    const auto nothing = [](const input_event&) {};
    std::vector<std::uint8_t> buf(std::size_t{1} << 16);
    off_t offset = 0;
    for (;;) {
        // pread leaves the descriptor's own offset at the start, so the source that receives it
        // can still read from the first byte. A FIFO has no offsets to read at and its bytes can
        // be read only once, which is why it returned above.
        const ssize_t n = retry_interrupted([&] { return ::pread(fd.get(), buf.data(), buf.size(), offset); });
        if (n < 0) return std::make_unique<NoMouseSource>(open_failure_message(path, errno, false), NoMouseSource::Why::kFailed);
        if (n == 0) break;
        offset += n;
        if (!decoder.feed(std::span(buf.data(), static_cast<std::size_t>(n)), nothing))
            return std::make_unique<NoMouseSource>(prefixed(path, decoder.error()), NoMouseSource::Why::kFailed);
    }
    if (!decoder.finish(nothing)) return std::make_unique<NoMouseSource>(prefixed(path, decoder.error()), NoMouseSource::Why::kFailed);
    return std::make_unique<RecordingSource>(std::move(fd), path, fifo, decoder.device_name());
}

std::vector<fs::path> mouse_candidates(const fs::path& input_dir) {
    std::vector<fs::path> out;
    std::set<fs::path> seen;
    std::error_code ec;
    auto add = [&](const fs::path& p) {
        std::error_code canon_ec;
        // Resolving links gives a by-id link and its eventN node the same path, so the node is not
        // listed a second time. A dangling link is skipped.
        const fs::path real = fs::canonical(p, canon_ec);
        if (canon_ec) return;
        if (seen.insert(real).second) out.push_back(real);
    };

    std::vector<fs::path> by_id;
    // A by-id directory that is missing or cannot be opened gives an empty loop, and the event
    // nodes below are still searched.
    for (const auto& entry : fs::directory_iterator(input_dir / "by-id", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > kMouseIdSuffix.size() && name.ends_with(kMouseIdSuffix))
            by_id.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the choice among several mice repeatable.
    std::sort(by_id.begin(), by_id.end());
    for (const auto& p : by_id) add(p);

    std::vector<std::pair<long, fs::path>> nodes;
    for (const auto& entry : fs::directory_iterator(input_dir, ec)) {
        const long n = event_number(entry.path().filename().string());
        if (n >= 0) nodes.emplace_back(n, entry.path());
    }
    // The pairs sort by number first, so event2 comes before event10, which sorting by path would
    // reverse.
    std::sort(nodes.begin(), nodes.end());
    for (const auto& [n, p] : nodes) add(p);
    return out;
}

std::unique_ptr<EvdevMouseSource> find_mouse(const fs::path& input_dir, DeviceIoctls& io) {
    std::vector<std::string> denied;  // in the order tried, each once
    const std::vector<fs::path> candidates = mouse_candidates(input_dir);
    // A relative mouse first; an absolute pointer only when there is none.
    for (const Want want : {Want::kRelativeMouse, Want::kAbsolutePointer}) {
        for (const auto& path : candidates) {
            int error = 0;
            std::string reason;
            if (auto source = try_device(path.string(), want, io, &error, &reason)) return source;
            // The second round tries the same paths again, hence the check for duplicates. Other
            // failures are not remembered: only missing permission is something the final message
            // can help with.
            if ((error == EACCES || error == EPERM) &&
                std::find(denied.begin(), denied.end(), path.string()) == denied.end())
                denied.push_back(path.string());
        }
    }
    std::string reason = "mousetest: no mouse found under " + input_dir.string();
    if (!denied.empty()) {
        reason += ": permission denied for " + denied.front();
        // The first path is named and the others counted: three denied devices read as the first
        // "and 2 more".
        if (denied.size() > 1) reason += " and " + std::to_string(denied.size() - 1) + " more";
        reason += std::string(" (read access to the devices is needed: ") + kGroupHint + ")";
    } else {
        reason += std::string(" (looked for a device with ") + kMouseKinds + ")";
    }
    return std::make_unique<NoMouseSource>(reason);
}

std::unique_ptr<EvdevMouseSource> select_mouse_source(const char* setting, const fs::path& input_dir,
                                                 DeviceIoctls& io, const fs::path& sysfs_dir) {
    if (setting == nullptr || *setting == '\0') return nullptr;
    const std::string value = setting;
    // The keywords are compared before the file system is asked, so a file called "evdev" in the
    // current directory has to be given as "./evdev".
    if (value == kFirstMouseSetting) return find_mouse(input_dir, io);
    if (value == kEveryMouseSetting)
        return std::make_unique<NoMouseSource>("mousetest: all: every mouse at once is watched with --diagnose only");
    struct stat st {};
    // stat follows links, so the full path of a by-id link counts as the character device it leads
    // to. Only ENOENT goes on to the search by name; another error, such as a directory that may
    // not be searched, is reported for the path itself.
    if (::stat(value.c_str(), &st) != 0) {
        const int error = errno;
        if (error != ENOENT) return std::make_unique<NoMouseSource>(open_failure_message(value, error, true));
        // Not a path: a by-id name, VID:PID or a part of a device's name.
        const NameMatch match = match_mouse_name(value, input_dir, io, sysfs_dir);
        // The match rests on the listing alone; open_device still opens and probes the node, so
        // missing permission or an unplugged device is reported from there.
        if (match.nodes.size() == 1) return open_device(match.nodes.front().string(), io);
        if (match.nodes.size() > 1) {
            std::string list = "mousetest: '" + value + "' names " + std::to_string(match.nodes.size()) +
                               " mice; name one by its node, by-id name or VID:PID:";
            for (const std::string& title : match.titles) list += "\n  " + title;
            return std::make_unique<NoMouseSource>(list, NoMouseSource::Why::kUsageError);
        }
        if (!match.not_mice.empty())
            return std::make_unique<NoMouseSource>(
                prefixed(value, "names no mouse, only " + match.not_mice + " (see mousetest --list)"));
        return std::make_unique<NoMouseSource>(prefixed(
            value, value.find('/') != std::string::npos
                       ? "no such device or recording"
                       : "no such device or recording, and no mouse of that by-id name, VID:PID or name (see "
                         "mousetest --list)"));
    }
    // Any character device passes here; try_device decides whether it is an event device and a
    // mouse.
    if (S_ISCHR(st.st_mode)) return open_device(value, io);
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode)) return open_recording(value);
    return std::make_unique<NoMouseSource>(
        prefixed(value, "neither an input device nor a recording of one"));
}

}  // namespace host::evdev
