// One QEMU guest booted from the test's kernel and initramfs: its process, its monitor (QMP)
// and its control shell on the serial console. The serial console is logged to a file.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "guest_shell.h"
#include "qmp.h"

namespace vm_test {

struct GuestOptions {
    std::string name;
    std::filesystem::path kernel, initramfs;
    std::vector<std::string> devices;  // QEMU arguments that plug the mouse in
    std::string modules;               // loaded by the guest's init, comma-separated
    bool kvm = false;                  // QEMU's software emulation (TCG) unless set
    std::filesystem::path socket_dir;  // a short path: a socket's name has at most 107 bytes
    std::filesystem::path log_dir;     // <name>-serial.log, <name>-qemu.log
};

class Guest {
public:
    // Starts QEMU and waits until the guest's shell reads commands; nothing, with the reason
    // in error, when that does not happen in time.
    static std::unique_ptr<Guest> boot(const GuestOptions& options, std::string& error);
    ~Guest();
    Guest(const Guest&) = delete;
    Guest& operator=(const Guest&) = delete;

    Qmp& qmp() { return *qmp_; }
    GuestShell& shell() { return *shell_; }

private:
    explicit Guest(pid_t pid) : pid_(pid) {}

    pid_t pid_;
    std::optional<Qmp> qmp_;
    std::optional<GuestShell> shell_;
};

}  // namespace vm_test
