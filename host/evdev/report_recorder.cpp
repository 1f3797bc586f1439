#include "host/evdev/report_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace host::evdev {

namespace {

constexpr std::uint16_t kButtonCodes[3] = {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE};

}  // namespace

std::unique_ptr<ReportRecorder> ReportRecorder::create(const std::string& path, std::string& error) {
    // Non-blocking: a full pipe or FIFO never holds the program up (a FIFO needs its reader).
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd) {
        error =
            "cannot create the recording " + path + ": " + std::generic_category().message(errno);
        return nullptr;
    }
    std::unique_ptr<ReportRecorder> r(new ReportRecorder(std::move(fd), path));
    // A frame with nothing in it at time 0: replay then starts where the recording started.
    r->add(0, EV_SYN, SYN_REPORT, 0);
    return r;
}

void ReportRecorder::add(std::uint64_t t_us, std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event ev{};
    ev.input_event_sec = static_cast<decltype(ev.input_event_sec)>(t_us / 1'000'000);
    ev.input_event_usec = static_cast<decltype(ev.input_event_usec)>(t_us % 1'000'000);
    ev.type = type;
    ev.code = code;
    ev.value = value;
    const auto* bytes = reinterpret_cast<const char*>(&ev);
    pending_.append(bytes, sizeof ev);
}

void ReportRecorder::record(std::uint64_t t_us, int dx_mickeys, int dy_mickeys, std::uint8_t buttons) {
    if (finished_ || write_error_ != 0) return;
    if (pending_.size() >= kMaxBacklogBytes) {
        ++dropped_reports_;
        return;
    }
    if (dx_mickeys != 0) add(t_us, EV_REL, REL_X, dx_mickeys);
    if (dy_mickeys != 0) add(t_us, EV_REL, REL_Y, dy_mickeys);
    for (int b = 0; b < 3; ++b) {
        const int bit = 1 << b;
        if ((buttons & bit) != (buttons_ & bit)) add(t_us, EV_KEY, kButtonCodes[b], (buttons & bit) ? 1 : 0);
    }
    buttons_ = buttons & 7;
    add(t_us, EV_SYN, SYN_REPORT, 0);
    if (pending_.size() >= kWriteAtBytes) write_some();
}

bool ReportRecorder::write_some() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t n = ::write(fd_.get(), pending_.data() + done, pending_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // the rest goes next time
        write_error_ = n < 0 ? errno : EIO;
        break;
    }
    pending_.erase(0, done);
    return write_error_ == 0;
}

std::string ReportRecorder::finish() {
    if (finished_) return result_;
    finished_ = true;
    if (write_error_ == 0 && !pending_.empty()) {
        // The program is ending: now the rest may wait for the file or the FIFO's reader.
        const int flags = ::fcntl(fd_.get(), F_GETFL);
        if (flags >= 0) ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
        write_some();
    }
    // A file system may report a failed write only when the file is closed.
    const int fd = fd_.release();
    if (::close(fd) != 0 && write_error_ == 0) write_error_ = errno;
    if (write_error_ != 0)
        result_ = "the recording " + path_ +
                  " is incomplete: " + std::generic_category().message(write_error_);
    else if (dropped_reports_ > 0)
        result_ = "the recording " + path_ + " is incomplete: its reader fell behind, " +
                  std::to_string(dropped_reports_) + " reports were left out";
    return result_;
}

}  // namespace host::evdev
