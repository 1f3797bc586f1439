/*
 * Builds the listing of pointing devices and renders it as text or JSON. list_devices gathers the
 * event nodes in number order, hands each to probe_node, and once the survivors are collected lets
 * mark_choice flag at most one of them. probe_node prefers the answers of the open device and
 * falls back on sysfs, so a node this user may not open can still be listed with the reason and a
 * remedy. The renderers and failure() work from the finished DeviceListing alone and open no
 * device again.
 */
#include "host/evdev/device_list.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <system_error>

#include "host/evdev/source_select.h"
#include "host/printable_name.h"
#include "host/unique_fd.h"

namespace host::evdev {

namespace fs = std::filesystem;

namespace {

// The number of an eventN name, or -1.
int event_number(const std::string& name) {
    // Six to fourteen characters means one to nine digits, so the largest result is 999999999 and
    // n cannot overflow a 32-bit int. A bare "event" is turned down by its length, "event12"
    // builds 1 and then 12, and any other character after the prefix gives -1.
    if (name.size() <= 5 || name.size() > 14 || name.rfind("event", 0) != 0) return -1;
    int n = 0;
    for (std::size_t i = 5; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

// A file that is missing or cannot be read gives an empty string, since getline on a failed stream
// leaves the fresh line empty. The newline that ends a sysfs attribute is dropped.
std::string first_line(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "046d" gives 0x46d. An empty string or one with no hexadecimal start makes stoul throw and comes
// back as 0, so an id that sysfs does not have reads as zero and not as an error.
unsigned hex_of(const std::string& s) {
    try {
        return static_cast<unsigned>(std::stoul(s, nullptr, 16));
    } catch (const std::exception&) {
        return 0;
    }
}

// The mask keeps the result at exactly four digits: 0x46d becomes "046d".
std::string hex4(unsigned v) {
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "%04x", v & 0xFFFFU);
    return buf.data();
}

// The strings of pw live in buf, so the name is copied into the returned string before buf goes
// away. A uid without an entry, or a lookup that fails, gives an empty string, and the callers
// then show the number.
std::string user_name(uid_t uid) {
    passwd pw{}, *found = nullptr;
    std::array<char, 4096> buf{};
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr) return "";
    return pw.pw_name;
}

// Works as user_name does, with the same empty result when there is no name to give. The buffer
// has to hold the group's member list as well as its name.
std::string group_name(gid_t gid) {
    group gr{}, *found = nullptr;
    std::array<char, 4096> buf{};
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) != 0 || found == nullptr) return "";
    return gr.gr_name;
}

// Takes one three-bit group of a mode or an ACL entry: 6 gives "rw-", 4 gives "r--".
std::string perms(unsigned bits) {
    return std::string(bits & 4U ? "r" : "-") + (bits & 2U ? "w" : "-") + (bits & 1U ? "x" : "-");
}

// The named entries of the node's access ACL, read from its xattr as the kernel stores it
// (a version word, then tag, permissions and id for each entry).
std::vector<std::string> acl_entries(const fs::path& node) {
    std::array<std::uint8_t, 4096> buf{};
    const ssize_t n = ::getxattr(node.c_str(), "system.posix_acl_access", buf.data(), buf.size());
    std::vector<std::string> out;
    constexpr std::uint32_t kVersion = 2;
    constexpr std::uint16_t kUser = 0x02, kGroup = 0x08;
    // getxattr returns -1 when the node has no ACL, when the file system keeps none, or when the
    // value is larger than buf. All of these end here with an empty list, as does a value too
    // short for the version word.
    if (n < 4) return out;
    std::uint32_t version = 0;
    std::memcpy(&version, buf.data(), 4);
    if (version != kVersion) return out;
    // Entries are eight bytes each after the four of the version. With n = 44 they start at 4, 12,
    // 20, 28 and 36; a trailing piece shorter than eight bytes is not read. memcpy is used because
    // buf promises no alignment for the wider fields.
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        std::uint16_t tag = 0, perm = 0;
        std::uint32_t id = 0;
        std::memcpy(&tag, buf.data() + at, 2);
        std::memcpy(&perm, buf.data() + at + 2, 2);
        std::memcpy(&id, buf.data() + at + 4, 4);
        // The entries for the owner, the owning group, the mask and others name nobody in
        // particular, so they are passed over; why() puts the mode bits in front of this list.
        if (tag != kUser && tag != kGroup) continue;
        std::string who = tag == kUser ? user_name(id) : group_name(id);
        if (who.empty()) who = std::to_string(id);
        out.push_back((tag == kUser ? "user:" : "group:") + who + ":" + perms(perm));
    }
    return out;
}

// The error is handed in by the caller, because the calls made here may change errno. Zero means
// the open succeeded. When stat fails, owner, group and mode stay 0 and the names stay empty, but
// readable and error are already set.
NodeAccess access_of(const fs::path& node, int error) {
    NodeAccess a;
    a.readable = error == 0;
    a.error = error;
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0) return a;
    a.owner = st.st_uid;
    a.group = st.st_gid;
    a.mode = st.st_mode;
    a.owner_name = user_name(st.st_uid);
    a.group_name = group_name(st.st_gid);
    a.acl = acl_entries(node);
    return a;
}

// Collects the entries of dir that resolve to real, which must itself be canonical or nothing will
// compare equal. A directory that does not exist yields no entries, and a dangling link is skipped
// through canon_ec. The final sort covers all of out, including anything the caller had already
// put there, and makes the order independent of the directory's.
void add_name_links(const fs::path& dir, const fs::path& real, std::vector<std::string>& out) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::error_code canon_ec;
        if (fs::canonical(entry.path(), canon_ec) == real && !canon_ec)
            out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
}

// Indexed by code - BTN_LEFT, so the order has to follow the kernel's codes from BTN_LEFT to
// BTN_TASK, and the loops over that range must not run past these eight names.
constexpr std::array<const char*, 8> kButtonNames = {"left",  "right",   "middle", "side",
                                                     "extra", "forward", "back",   "task"};

bool has_mouse_buttons(const DeviceBits& bits) {
    for (unsigned code = BTN_LEFT; code <= BTN_TASK; ++code)
        if (bits.keys.test(code)) return true;
    return false;
}

// A device the listing shows: it moves a pointer or has a mouse's buttons.
bool is_pointer(const DeviceBits& bits, const DeviceCapabilities& caps) {
    // Wider than is_mouse(): a device with relative X and Y but no buttons or absolute axes is
    // listed too, as PointerKind::kOther, though mark_choice does not take it.
    return (caps.rel_x && caps.rel_y) || has_mouse_buttons(bits) || caps.touchpad || caps.is_absolute_pointer();
}

void describe(ListedDevice& d, const DeviceBits& bits, int fd, DeviceIoctls& io) {
    // The relative mouse is tested first, so a device with both kinds of axes counts as a mouse,
    // in agreement with DeviceCapabilities::absolute(). The next two tests cannot both hold, since
    // is_absolute_pointer() rules out a touchpad.
    d.kind = d.caps.is_relative_mouse()     ? PointerKind::kRelativeMouse
             : d.caps.is_absolute_pointer() ? PointerKind::kAbsolutePointer
             : d.caps.touchpad              ? PointerKind::kTouchpad
                                            : PointerKind::kOther;
    // Both keys are asked for, so a mouse that merely sends a few extra key codes is not called a
    // keyboard.
    d.keyboard = bits.keys.test(KEY_A) && bits.keys.test(KEY_SPACE);
    for (unsigned code = BTN_LEFT; code <= BTN_TASK; ++code)
        if (bits.keys.test(code)) d.buttons.emplace_back(kButtonNames[code - BTN_LEFT]);
    // BTN_TOUCH lies outside the range of kButtonNames and is therefore added by itself, after the
    // mouse buttons.
    if (bits.keys.test(BTN_TOUCH)) d.buttons.emplace_back("touch");
    d.wheel = bits.rel.test(REL_WHEEL);
    d.wheel_hi_res = bits.rel.test(REL_WHEEL_HI_RES);
    d.hwheel = bits.rel.test(REL_HWHEEL);
    d.hwheel_hi_res = bits.rel.test(REL_HWHEEL_HI_RES);
    for (unsigned code = 0; code < ABS_CNT; ++code) {
        if (!bits.abs.test(code)) continue;
        ListedAxis axis{code, std::nullopt};
        input_absinfo info{};
        // fd is -1 when the bits came from sysfs, and the axis is then listed without a range. The
        // same happens when the device is open but this one query fails.
        if (fd >= 0 && io.axis(fd, code, info)) axis.range = AxisRange{info.minimum, info.maximum};
        d.axes.push_back(axis);
    }
}

// A missing attribute leaves its field empty or zero. If all of them are missing the result equals
// a default DeviceIdentity, and device_title then shows just the node's path.
DeviceIdentity sysfs_identity(const fs::path& device_dir) {
    DeviceIdentity id;
    id.name = first_line(device_dir / "name");
    id.phys = first_line(device_dir / "phys");
    id.bus = hex_of(first_line(device_dir / "id" / "bustype"));
    id.vendor = hex_of(first_line(device_dir / "id" / "vendor"));
    id.product = hex_of(first_line(device_dir / "id" / "product"));
    return id;
}

// Describes one node, or returns nothing when it should not be listed. A node that could not be
// opened is dropped only if sysfs shows that it is something other than a pointer; if nothing at
// all is known about it, it stays in the listing so that the user sees why.
std::optional<ListedDevice> probe_node(const fs::path& node, int number, const DeviceTree& tree,
                                       DeviceIoctls& io) {
    ListedDevice d;
    d.node = node;
    d.number = number;
    const fs::path device_dir = tree.sysfs_dir / node.filename() / "device";
    UniqueFd fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // errno is taken at once, before the reads below can overwrite it; access_of needs it at the
    // end.
    const int error = fd ? 0 : errno;
    std::optional<DeviceBits> bits;
    if (fd) bits = read_bits(fd.get(), io);
    // From here on ask tells where the bits came from: a descriptor when the device answered, -1
    // when sysfs has to serve. An open node that does not answer read_bits also gets -1, so no
    // further ioctl is tried on it.
    const int ask = bits ? fd.get() : -1;  // ranges and identity from the device itself
    if (!bits) bits = read_sysfs_bits(device_dir);
    if (!bits) {
        // Neither the device nor sysfs tells: only a node that could not be read is shown.
        if (fd) return std::nullopt;
        // With all bits clear, the node passes the second test below and is listed as kind
        // "other".
        bits = DeviceBits{};
    }
    d.caps = capabilities_of(*bits, ask, io);
    if (!is_pointer(*bits, d.caps) && fd) return std::nullopt;
    // Reached only when the open failed. Some event type set means sysfs did describe the device,
    // so its not being a pointer is known; no type set means nobody could tell, and the node is
    // kept.
    if (!is_pointer(*bits, d.caps) && bits->types.any()) return std::nullopt;
    d.identity = sysfs_identity(device_dir);
    // The device's own answers replace those from sysfs as a whole and are not merged field by
    // field.
    if (ask >= 0) d.identity = probe_identity(ask, io);
    describe(d, *bits, ask, io);
    d.access = access_of(node, error);
    std::error_code ec;
    // add_name_links compares resolved paths, so the node is resolved first. If that fails, by_id
    // and by_path stay empty and the device is still listed.
    const fs::path real = fs::canonical(node, ec);
    if (!ec) {
        add_name_links(tree.input_dir / "by-id", real, d.by_id);
        add_name_links(tree.input_dir / "by-path", real, d.by_path);
    }
    return d;
}

// As find_mouse chooses: a readable relative mouse first, else an absolute pointer, each in
// the order of mouse_candidates.
void mark_choice(DeviceListing& listing, const DeviceTree& tree) {
    const std::vector<fs::path> order = mouse_candidates(tree.input_dir);
    // The kind decides before the order does. If the candidates are a tablet at event3 and a mouse
    // at event7, the first pass skips the tablet and takes event7; the tablet would be taken only
    // in the second pass, with no readable relative mouse present.
    for (const bool relative : {true, false}) {
        for (const fs::path& candidate : order) {
            for (ListedDevice& d : listing.pointers) {
                std::error_code ec;
                // Only the node is resolved here, so a candidate matches only if it is already a
                // canonical path.
                if (fs::canonical(d.node, ec) != candidate || ec || !d.access.readable) continue;
                if (relative ? d.caps.is_relative_mouse() : d.caps.absolute()) {
                    d.evdev_choice = true;
                    // Leaves all three loops, which keeps the flag on a single device.
                    return;
                }
            }
        }
    }
}

// A string of the listing as JSON, its control bytes shown escaped as the text shows them (a
// device names itself, and the JSON may well be read on a terminal).
std::string json_string(const std::string& raw) {
    // The JSON escaping comes after printable_name, so a backslash in its result is doubled and a
    // JSON reader gets back the very text that the plain listing shows.
    const std::string s = host::printable_name(raw);
    std::string out = "\"";
    for (const char c : s) {
        // char may be signed, and a byte of 0x80 or more would then compare as below 0x20. The
        // cast keeps such bytes, as in UTF-8 names, in the last branch, where they are copied
        // unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            std::array<char, 8> esc{};
            std::snprintf(esc.data(), esc.size(), "\\u%04x", u);
            out += esc.data();
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// An empty vector gives [], so the key is present in the JSON even when there is nothing to list.
std::string json_strings(const std::vector<std::string>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + json_string(v[i]);
    return out + "]";
}

// Mode 020660 gives "crw-rw----". Types other than character device and directory show as '-', and
// the zero mode left by a failed stat reads "----------".
std::string mode_text(mode_t mode) {
    const char type = S_ISCHR(mode) ? 'c' : S_ISDIR(mode) ? 'd' : '-';
    return type + perms((mode >> 6) & 7U) + perms((mode >> 3) & 7U) + perms(mode & 7U);
}

// High resolution is a remark on the ordinary wheel: it appears only where the matching plain
// wheel code is present too.
std::string wheels_text(const ListedDevice& d) {
    std::vector<std::string> parts;
    if (d.wheel) parts.emplace_back(d.wheel_hi_res ? "wheel (high resolution)" : "wheel");
    if (d.hwheel) parts.emplace_back(d.hwheel_hi_res ? "horizontal wheel (high resolution)" : "horizontal wheel");
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
    return out.empty() ? "none" : out;
}

std::string joined(const std::vector<std::string>& v, const char* sep) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : sep) + s;
    return out;
}

}  // namespace

// The strings go into both the text and the JSON, so changing one changes what readers of the JSON
// see. There is no default case, which lets a compiler warn when a new PointerKind is not handled.
const char* kind_name(PointerKind kind) {
    switch (kind) {
        case PointerKind::kRelativeMouse: return "relative mouse";
        case PointerKind::kAbsolutePointer: return "absolute pointer";
        case PointerKind::kTouchpad: return "touchpad";
        case PointerKind::kOther: break;
    }
    return "other";
}

std::string axis_name(unsigned code) {
    switch (code) {
        case ABS_X: return "x";
        case ABS_Y: return "y";
        case ABS_Z: return "z";
        case ABS_RX: return "rx";
        case ABS_RY: return "ry";
        case ABS_RZ: return "rz";
        case ABS_WHEEL: return "wheel";
        case ABS_PRESSURE: return "pressure";
        case ABS_DISTANCE: return "distance";
        case ABS_TILT_X: return "tilt-x";
        case ABS_TILT_Y: return "tilt-y";
        case ABS_MT_SLOT: return "mt-slot";
        case ABS_MT_POSITION_X: return "mt-position-x";
        case ABS_MT_POSITION_Y: return "mt-position-y";
        case ABS_MT_TRACKING_ID: return "mt-tracking-id";
        case ABS_MT_PRESSURE: return "mt-pressure";
        default: break;
    }
    // A code without a name above shows as its number, so 0x28 gives "abs-0x28". Sixteen
    // characters hold even a full 32-bit code.
    std::array<char, 16> buf{};
    std::snprintf(buf.data(), buf.size(), "abs-0x%02x", code);
    return buf.data();
}

// Resolves node before comparing, as add_name_links requires; a node that does not exist gives an
// empty list.
std::vector<std::string> names_linking_to(const fs::path& dir, const fs::path& node) {
    std::vector<std::string> out;
    std::error_code ec;
    const fs::path real = fs::canonical(node, ec);
    if (!ec) add_name_links(dir, real, out);
    return out;
}

std::string NodeAccess::why() const {
    // A typical result is "crw-rw---- owner root group input". A number stands in wherever the id
    // has no name.
    std::string out = mode_text(mode) + " owner " + (owner_name.empty() ? std::to_string(owner) : owner_name) +
                      " group " + (group_name.empty() ? std::to_string(group) : group_name);
    if (!acl.empty()) out += ", ACL " + joined(acl, " ");
    // For EACCES and EPERM the mode, owner and ACL are themselves the explanation. Any other
    // error, such as a device that has gone, is not explained by them, so its message is put in
    // front.
    if (error != EACCES && error != EPERM && error != 0) out = std::generic_category().message(error) + "; " + out;
    return out;
}

std::string NodeAccess::fix() const {
    const std::string g = group_name.empty() ? std::to_string(group) : group_name;
    // Joining the group is suggested only if the group may read the node and is not group 0. After
    // a failed stat both mode and group are 0, which leads to the plain sudo advice.
    if ((mode & S_IRGRP) != 0 && group != 0)
        return "join the group '" + g + "' (sudo usermod -aG " + g +
               " $USER, then log in again; the group reads every keyboard too, typed passwords "
               "included), or run with sudo";
    return "run with sudo";
}

std::string ListedDevice::title() const { return device_title(identity, node.string()); }

// The pointer refers into pointers, so it is good only while the listing lives and that vector is
// not changed.
const ListedDevice* DeviceListing::choice() const {
    for (const ListedDevice& d : pointers)
        if (d.evdev_choice) return &d;
    return nullptr;
}

// The checks go from the broadest cause to the narrowest, and each message relies on the earlier
// ones having been ruled out. The last can therefore say that mice exist but none can be read.
std::string DeviceListing::failure(const DeviceTree& tree) const {
    if (choice() != nullptr) return "";
    if (!input_dir_found) return "no " + tree.input_dir.string() + " on this machine (no input devices)";
    if (pointers.empty())
        return "no pointer among the " + std::to_string(event_nodes) + " input devices under " +
               tree.input_dir.string();
    // Mice that could not be opened count here too. is_mouse() accepts an absolute pointer whose
    // ranges are unknown, so a tablet described from sysfs alone is included.
    const auto mice = static_cast<std::size_t>(std::count_if(pointers.begin(), pointers.end(),
                                                             [](const ListedDevice& d) { return d.is_mouse(); }));
    if (mice == 0)
        return "none of the pointers is a mouse this program reads (a relative mouse or an "
               "absolute pointer)";
    return "none of the " + std::to_string(mice) + (mice == 1 ? " mouse" : " mice") +
           " can be read by this user (see why and the fix above)";
}

DeviceListing list_devices(const DeviceTree& tree, DeviceIoctls& io) {
    DeviceListing listing;
    std::error_code ec;
    listing.input_dir_found = fs::is_directory(tree.input_dir, ec);
    std::vector<std::pair<int, fs::path>> nodes;
    // If the directory cannot be opened, ec makes this an empty loop instead of an exception, and
    // failure() later reports from input_dir_found.
    for (const auto& entry : fs::directory_iterator(tree.input_dir, ec)) {
        const int n = event_number(entry.path().filename().string());
        if (n >= 0) nodes.emplace_back(n, entry.path());
    }
    // Pairs sort by number first, so event2 comes before event10, which sorting by path would
    // reverse.
    std::sort(nodes.begin(), nodes.end());
    // Counted before probing, so that failure() can say how many devices were looked at when none
    // is a pointer.
    listing.event_nodes = static_cast<int>(nodes.size());
    for (const auto& [n, path] : nodes)
        if (auto d = probe_node(path, n, tree, io)) listing.pointers.push_back(std::move(*d));
    // Has to follow the loop: the choice depends on comparing all the listed devices, and it sets
    // a flag in the stored entries.
    mark_choice(listing, tree);
    return listing;
}

std::string listing_text(const DeviceListing& listing) {
    std::string out;
    for (const ListedDevice& d : listing.pointers) {
        // The names come from the devices: a control byte in one is shown, not obeyed.
        out += host::printable_name(d.title()) + "\n";
        std::string kind = kind_name(d.kind);
        if (d.keyboard) kind += ", also a keyboard";
        if (d.evdev_choice) kind += "  <- what --mouse evdev takes";
        out += "    kind:      " + kind + "\n";
        for (const auto& name : d.by_id) out += "    by-id:     " + host::printable_name(name) + "\n";
        for (const auto& name : d.by_path) out += "    by-path:   " + host::printable_name(name) + "\n";
        out += "    buttons:   " + (d.buttons.empty() ? std::string("none") : joined(d.buttons, " ")) + "\n";
        out += "    wheels:    " + wheels_text(d) + "\n";
        if (!d.axes.empty()) {
            std::string axes;
            for (const ListedAxis& a : d.axes) {
                axes += (axes.empty() ? "" : ", ") + axis_name(a.code);
                // An axis with a known range reads like "x 0..32767"; without one only its name is
                // shown.
                if (a.range) axes += " " + std::to_string(a.range->minimum) + ".." + std::to_string(a.range->maximum);
            }
            out += "    axes:      " + axes + "\n";
        }
        // why() and fix() are asked only for a node that could not be opened, as they describe an
        // obstacle. listing_json makes the same distinction.
        if (d.access.readable) {
            out += "    readable:  yes\n";
        } else {
            out += "    readable:  no: " + d.access.why() + "\n";
            out += "    fix:       " + d.access.fix() + "\n";
        }
    }
    return out;
}

// Writes the JSON by hand, so each string value must go through json_string or json_strings to
// stay valid. The keys from owner to fix appear only for an unreadable device, and evdev_choice
// occurs at two levels: a boolean in each device, and at the top the chosen node's path or null.
std::string listing_json(const DeviceListing& listing, const DeviceTree& tree) {
    std::string out = "{\"devices\": [";
    for (std::size_t i = 0; i < listing.pointers.size(); ++i) {
        const ListedDevice& d = listing.pointers[i];
        out += i ? ",\n  " : "\n  ";
        out += "{\"node\": " + json_string(d.node.string()) + ", \"by_id\": " + json_strings(d.by_id) +
               ", \"by_path\": " + json_strings(d.by_path) + ", \"name\": " + json_string(d.identity.name) +
               ", \"phys\": " + json_string(d.identity.phys) + ", \"bus\": " + json_string(bus_name(d.identity.bus)) +
               ", \"vendor\": " + json_string(hex4(d.identity.vendor)) +
               ", \"product\": " + json_string(hex4(d.identity.product)) + ", \"kind\": " +
               json_string(kind_name(d.kind)) + ", \"keyboard\": " + (d.keyboard ? "true" : "false") +
               ", \"buttons\": " + json_strings(d.buttons) + ", \"wheel\": " + (d.wheel ? "true" : "false") +
               ", \"wheel_hi_res\": " + (d.wheel_hi_res ? "true" : "false") +
               ", \"hwheel\": " + (d.hwheel ? "true" : "false") +
               ", \"hwheel_hi_res\": " + (d.hwheel_hi_res ? "true" : "false") + ", \"axes\": [";
        for (std::size_t a = 0; a < d.axes.size(); ++a) {
            out += (a ? ", " : "") + std::string("{\"axis\": ") + json_string(axis_name(d.axes[a].code));
            // Without a range, min and max are left out altogether and not written as null or 0,
            // which could be taken for real limits.
            if (d.axes[a].range)
                out += ", \"min\": " + std::to_string(d.axes[a].range->minimum) +
                       ", \"max\": " + std::to_string(d.axes[a].range->maximum);
            out += "}";
        }
        out += "], \"evdev_choice\": " + std::string(d.evdev_choice ? "true" : "false") +
               ", \"readable\": " + (d.access.readable ? "true" : "false");
        if (!d.access.readable) {
            const NodeAccess& a = d.access;
            char mode[8];
            // The mask drops the file type and leaves at most four octal digits, which fit the
            // buffer: 020660 becomes "0660".
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(a.mode & 07777U));
            out += ", \"owner\": " + json_string(a.owner_name.empty() ? std::to_string(a.owner) : a.owner_name) +
                   ", \"group\": " + json_string(a.group_name.empty() ? std::to_string(a.group) : a.group_name) +
                   ", \"mode\": " + json_string(mode) + ", \"acl\": " + json_strings(a.acl) +
                   ", \"why\": " + json_string(a.why()) + ", \"fix\": " + json_string(a.fix());
        }
        out += "}";
    }
    // One pointer settles both closing keys, so exactly one of evdev_choice and failure is null.
    const ListedDevice* chosen = listing.choice();
    out += std::string(listing.pointers.empty() ? "]" : "\n]") +
           ", \"evdev_choice\": " + (chosen ? json_string(chosen->node.string()) : "null") +
           ", \"failure\": " + (chosen ? "null" : json_string(listing.failure(tree))) + "}\n";
    return out;
}

}  // namespace host::evdev
