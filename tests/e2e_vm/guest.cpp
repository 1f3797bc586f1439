/*
 * Starts QEMU as a child process and hands back a Guest once the shell on its serial line is
 * ready. The two sides meet at Unix sockets whose paths are built from socket_dir and name both in
 * the arguments and in boot, so the suffixes must match. Once the child runs, a failed step sets
 * error and returns null, and the destructor ends the child.
 */
#include "guest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace vm_test {

namespace {

// Counted afresh for each of the two sockets.
constexpr auto kSocketTime = std::chrono::seconds(10);
// Software emulation boots Debian's kernel to the shell in about 7 s on an idle machine.
constexpr auto kBootTime = std::chrono::seconds(90);

// QEMU listens on both sockets, and wait=off lets the guest start before anyone connects; the
// logfile keeps serial output from that time too.
std::vector<std::string> qemu_arguments(const GuestOptions& o) {
    const std::string sockets = o.socket_dir.string() + "/" + o.name;
    // clang-format off
    std::vector<std::string> args = {
        "qemu-system-x86_64", "-machine", "pc", "-accel", o.kvm ? "kvm" : "tcg", "-m", "512",
        "-nodefaults", "-vga", "std", "-display", "none", "-nic", "none", "-no-reboot",
        "-kernel", o.kernel.string(), "-initrd", o.initramfs.string(),
        "-append", "console=ttyS0 quiet panic=-1 vmtest.modules=" + o.modules,
        "-chardev", "socket,id=serial,path=" + sockets + "-serial,server=on,wait=off,logfile=" +
                        (o.log_dir / (o.name + "-serial.log")).string(),
        "-serial", "chardev:serial",
        "-qmp", "unix:" + sockets + "-qmp,server=on,wait=off"};
    // clang-format on
    args.insert(args.end(), o.devices.begin(), o.devices.end());
    return args;
}

}  // namespace

std::unique_ptr<Guest> Guest::boot(const GuestOptions& options, std::string& error) {
    // argv points into these strings, so args must stay unchanged until the exec.
    const std::vector<std::string> args = qemu_arguments(options);
    const std::string log = (options.log_dir / (options.name + "-qemu.log")).string();
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = "fork failed";
        return nullptr;
    }
    if (pid == 0) {
        // QEMU goes with the thread that started it, even when the test is killed.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // Owning the pid from here on lets the early returns below stop and reap QEMU through ~Guest.
    std::unique_ptr<Guest> guest(new Guest(pid));
    const std::string sockets = options.socket_dir.string() + "/" + options.name;
    auto serial = UnixStream::connect(sockets + "-serial", Clock::now() + kSocketTime);
    guest->qmp_ = Qmp::connect(sockets + "-qmp", Clock::now() + kSocketTime);
    if (!serial || !guest->qmp_) {
        error = "QEMU did not start (see " + log + ")";
        return nullptr;
    }
    guest->shell_.emplace(std::move(*serial));
    if (!guest->shell_->wait_ready(Clock::now() + kBootTime)) {
        error = "the guest's shell did not start (see " +
                (options.log_dir / (options.name + "-serial.log")).string() + ")";
        return nullptr;
    }
    return guest;
}

// QEMU gets about 3 s (300 polls of 10 ms) to quit before SIGKILL. Without a QMP connection no
// quit is sent, so one still running is killed after the full wait.
Guest::~Guest() {
    if (qmp_) qmp_->execute(R"({"execute":"quit"})");
    for (int i = 0; i < 300; ++i) {
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

}  // namespace vm_test
