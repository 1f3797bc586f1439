// A fake device tree: a directory holding dev/input (plain files for the event nodes, by-id and
// by-path links) and sys/class/input (the sysfs files of each node's device), with the nodes'
// ioctls answered by FakeIoctls. A node the test makes unreadable is described by sysfs only.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_device.h"
#include "host/evdev/device_list.h"
#include "records.h"

namespace evdev_test {

class FakeTree {
    TempDir dir_;  // first: the tree's paths are in it

public:
    FakeTree() {
        namespace fs = std::filesystem;
        fs::create_directories(tree.input_dir / "by-id");
        fs::create_directories(tree.input_dir / "by-path");
        fs::create_directories(tree.sysfs_dir);
        // Open to everyone, so an unprivileged user meets only the nodes' own modes.
        for (const char* sub : {"", "dev", "dev/input", "dev/input/by-id", "dev/input/by-path", "sys", "sys/class",
                                "sys/class/input"})
            ::chmod((dir_.path() / sub).c_str(), 0755);
    }

    // eventN, readable by everyone, its ioctls answering as d, its sysfs files written too;
    // by_id and by_path name it in those directories.
    FakeTree& add(const std::string& node, const FakeDevice& d, const std::vector<std::string>& by_id = {},
                  const std::vector<std::string>& by_path = {}) {
        namespace fs = std::filesystem;
        const fs::path file = dir_.write("dev/input/" + node, "");
        ::chmod(file.c_str(), 0644);
        io.device(node) = d;
        for (const auto& name : by_id) fs::create_symlink("../" + node, tree.input_dir / "by-id" / name);
        for (const auto& name : by_path) fs::create_symlink("../" + node, tree.input_dir / "by-path" / name);
        write_sysfs(node, d);
        return *this;
    }
    std::filesystem::path node(const std::string& name) const { return tree.input_dir / name; }

    host::evdev::DeviceTree tree{dir_.path() / "dev" / "input", dir_.path() / "sys" / "class" / "input"};
    FakeIoctls io;

private:
    static std::string words(const std::vector<unsigned>& bits, unsigned count) {
        constexpr unsigned kBits = sizeof(unsigned long) * CHAR_BIT;
        std::vector<unsigned long> w((count + kBits - 1) / kBits, 0);
        for (unsigned b : bits) w[b / kBits] |= 1UL << (b % kBits);
        while (w.size() > 1 && w.back() == 0) w.pop_back();
        std::string out;
        for (auto it = w.rbegin(); it != w.rend(); ++it) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "%lx", *it);
            out += (out.empty() ? "" : " ") + std::string(buf);
        }
        return out + "\n";
    }
    void write_sysfs(const std::string& node, const FakeDevice& d) {
        const std::string base = "sys/class/input/" + node + "/device/";
        std::filesystem::create_directories(dir_.path() / base / "id");
        std::filesystem::create_directories(dir_.path() / base / "capabilities");
        dir_.write(base + "name", d.name + "\n");
        dir_.write(base + "phys", d.phys + "\n");
        char hex[8];
        const unsigned ids[] = {d.id.bustype, d.id.vendor, d.id.product};
        const char* names[] = {"bustype", "vendor", "product"};
        for (int i = 0; i < 3; ++i) {
            std::snprintf(hex, sizeof hex, "%04x", ids[i]);
            dir_.write(base + "id/" + names[i], std::string(hex) + "\n");
        }
        std::vector<unsigned> types, keys, rels, abss;
        for (const auto& [type, code] : d.codes) {
            types.push_back(type);
            (type == EV_KEY ? keys : type == EV_REL ? rels : abss).push_back(code);
        }
        types.push_back(EV_SYN);
        dir_.write(base + "capabilities/ev", words(types, EV_CNT));
        dir_.write(base + "capabilities/key", words(keys, KEY_CNT));
        dir_.write(base + "capabilities/rel", words(rels, REL_CNT));
        dir_.write(base + "capabilities/abs", words(abss, ABS_CNT));
        dir_.write(base + "properties", words({d.properties.begin(), d.properties.end()}, INPUT_PROP_CNT));
    }
};

// What say() returns when run as an unprivileged user: in a child as the user nobody when this
// process is root (whose right to read any file would open everything). Nothing when the
// child could not give up root.
inline std::optional<std::string> as_nobody(const std::function<std::string()>& say) {
    if (::geteuid() != 0) return say();
    constexpr int kCannotGiveUpRoot = 3;
    int out[2];
    if (::pipe(out) != 0) return "(no pipe to the child)";
    const pid_t child = ::fork();
    if (child < 0) return "(no child)";
    if (child == 0) {
        ::close(out[0]);
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(kCannotGiveUpRoot);
        const std::string message = say();
        const bool whole = ::write(out[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(whole ? 0 : 4);
    }
    ::close(out[1]);
    std::string message;
    char chunk[512];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) != 0;) {
        if (n > 0) message.append(chunk, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotGiveUpRoot) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "(the child failed) " + message;
    return message;
}

// Devices of a laptop and a desk, as the kernel describes them.
inline FakeDevice usb_gaming_mouse() {
    FakeDevice d = relative_mouse();
    d.can(EV_REL, REL_WHEEL_HI_RES).can(EV_REL, REL_HWHEEL).can(EV_REL, REL_HWHEEL_HI_RES);
    return d.named("Logitech G Pro", BUS_USB, 0x046d, 0xc08b, "usb-0000:00:14.0-2/input0");
}
inline FakeDevice trackpoint() {
    FakeDevice d = relative_mouse();
    return d.named("TPPS/2 IBM TrackPoint", BUS_I8042, 0x0002, 0x000a, "isa0060/serio1/input0");
}
inline FakeDevice laptop_touchpad() {
    return touchpad().named("SYNA8004:00 06CB:CD8B Touchpad", BUS_I2C, 0x06cb, 0xcd8b);
}
inline FakeDevice keyboard() {
    FakeDevice d;
    d.can(EV_KEY, KEY_A).can(EV_KEY, KEY_SPACE).can(EV_KEY, KEY_ENTER);
    return d.named("AT Translated Set 2 keyboard", BUS_I8042, 0x0001, 0x0001);
}

}  // namespace evdev_test
