#include "host/evdev/report_recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <tuple>

#include "host/evdev/report_assembler.h"
#include "host/interrupted_retry.h"
#include "host/printable_name.h"
#include "host/write_without_sigpipe.h"
#include "host/mouse_observers.h"

namespace host::evdev {

namespace {

constexpr std::size_t kRecordBytes = sizeof(input_event);

std::string reports_text(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " report was" : " reports were");
}

}  // namespace

std::unique_ptr<ReportRecorder> ReportRecorder::create(const std::string& path, std::string& error,
                                                       const std::optional<AbsoluteAxes>& axes) {
    auto r = prepare(path, error, axes);
    if (r) r->begin();
    return r;
}

std::unique_ptr<ReportRecorder> ReportRecorder::prepare(const std::string& path, std::string& error,
                                                        const std::optional<AbsoluteAxes>& axes) {
    // Non-blocking: a full pipe or FIFO never holds the program up (a FIFO needs its reader).
    // Not emptied yet: that waits until the program is known to run.
    constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    bool created = true;
    UniqueFd fd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
    if (!fd && errno == EEXIST) {
        created = false;
        fd = UniqueFd(::open(path.c_str(), kFlags));
    }
    if (!fd) {
        const int e = errno;
        const char* hint = fifo_hint(e);
        error = "cannot create the recording " + printable_name(path) + ": " + (hint != nullptr ? hint : std::generic_category().message(e));
        return nullptr;
    }
    if (isatty(fd.get()) == 1) {
        error = "the recording " + printable_name(path) + " is a terminal: name a file";
        return nullptr;
    }
    struct stat st {};
    std::unique_ptr<ReportRecorder> r(new ReportRecorder(std::move(fd), path, created));
    r->regular_ = fstat(r->fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
    r->start_us_ = host::monotonic_now_us();
    // A report at time 0: replay then starts where the recording started. For an absolute
    // pointer it holds the axes, so a replay maps the positions as the device's were.
    if (axes) {
        for (const auto& [code, range, now] :
             {std::tuple{ABS_X, axes->mapping.x, axes->x_now}, std::tuple{ABS_Y, axes->mapping.y, axes->y_now}}) {
            r->add(0, EV_ABS, static_cast<std::uint16_t>(code), range.minimum);
            r->add(0, EV_ABS, static_cast<std::uint16_t>(code), range.maximum);
            r->add(0, EV_ABS, static_cast<std::uint16_t>(code), now);
        }
    }
    r->add(0, EV_SYN, SYN_REPORT, 0);
    return r;
}

void ReportRecorder::begin() {
    if (begun_ || finished_) return;
    begun_ = true;
    if (regular_) [[maybe_unused]] const int r = ftruncate(fd_.get(), 0);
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

void ReportRecorder::device_report(std::span<const input_event> events) {
    if (!begun_ || finished_ || events.empty()) return;
    // A report that ends with SYN_REPORT is counted; a lone SYN_DROPPED is not.
    const bool report = events.back().type == EV_SYN && events.back().code == SYN_REPORT;
    if (write_error_ != 0) {
        if (report) ++lost_reports_;
        return;
    }
    if (pending_.size() >= kMaxBacklogBytes) {
        if (report) ++dropped_reports_;
        return;
    }
    std::uint64_t t_us = 0;
    for (const input_event& ev : events) {
        std::int64_t since_start_us = 0;
        if (__builtin_sub_overflow(timestamp_us(ev), start_us_, &since_start_us) || since_start_us < 0)
            since_start_us = 0;
        t_us = static_cast<std::uint64_t>(since_start_us);
        add(t_us, ev.type, ev.code, ev.value);
    }
    // Read back, a SYN_DROPPED discards the records up to the next SYN_REPORT, as the
    // kernel's does: this one ends the loss at once, so the report that follows (what the
    // device said it held afterwards) is kept.
    if (!report && events.back().type == EV_SYN && events.back().code == SYN_DROPPED)
        add(t_us, EV_SYN, SYN_REPORT, 0);
    if (pending_.size() >= kWriteAtBytes) write_some();
}

bool ReportRecorder::write_some() {
    std::size_t done = head_written_;
    while (done < pending_.size()) {
        const ssize_t n = retry_interrupted(
            [&] { return write_without_sigpipe(fd_.get(), pending_.data() + done, pending_.size() - done); });
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            file_bytes_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && not_ready(errno)) break;  // the rest goes next time
        write_error_ = n < 0 ? errno : EIO;
        // A file ends on a whole record: the one a full disk cut goes (a reader of a FIFO
        // has what it has).
        if (regular_ && file_bytes_ % kRecordBytes != 0)
            [[maybe_unused]] const int r = ftruncate(fd_.get(), static_cast<off_t>(file_bytes_ / kRecordBytes * kRecordBytes));
        break;
    }
    // Whole records leave the buffer; of a record written in part, how much went is kept.
    const std::size_t whole = done / kRecordBytes * kRecordBytes;
    if (whole > 0) start_written_ = true;
    pending_.erase(0, whole);
    head_written_ = done - whole;
    return write_error_ == 0;
}

std::uint64_t ReportRecorder::unwritten_reports() const {
    // Every report ends with its SYN_REPORT: one not wholly written is a report not written.
    std::uint64_t reports = 0;
    for (std::size_t at = 0; at + kRecordBytes <= pending_.size(); at += kRecordBytes) {
        input_event ev{};
        pending_.copy(reinterpret_cast<char*>(&ev), kRecordBytes, at);
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) ++reports;
    }
    // The empty report that marks the start is not the mouse's.
    if (!start_written_ && reports > 0) --reports;
    return reports;
}

std::string ReportRecorder::finish(std::chrono::milliseconds wait) {
    if (finished_) return result_;
    finished_ = true;
    if (!begun_) {
        // The program did not run: nothing was recorded, and the user's file is as it was.
        fd_.reset();
        if (created_) ::unlink(path_.c_str());
        return result_;
    }
    // The program is ending: the rest may wait for the FIFO's reader, for a while.
    const auto give_up = std::chrono::steady_clock::now() + wait;
    while (write_some() && !pending_.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            gave_up_ = true;
            break;
        }
        pollfd p{fd_.get(), POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    }
    const std::uint64_t unwritten = unwritten_reports() + lost_reports_ + dropped_reports_;
    // A file system may report a failed write only when the file is closed.
    const int fd = fd_.release();
    bool close_failed = false;
    if (::close(fd) != 0 && write_error_ == 0) {
        write_error_ = errno;
        close_failed = true;
    }
    std::string why;
    if (write_error_ == EPIPE) why = "its reader went away";
    else if (write_error_ != 0) why = std::generic_category().message(write_error_);
    else if (gave_up_) why = "its reader did not take them";
    else if (dropped_reports_ > 0) why = "its reader fell behind";
    if (close_failed)  // every write had succeeded: how much the file kept is not known
        result_ = "the recording " + printable_name(path_) + " may be incomplete: closing it failed: " + why;
    else if (!why.empty())
        result_ = "the recording " + printable_name(path_) + " is incomplete, " + reports_text(unwritten) + " not written: " + why;
    return result_;
}

}  // namespace host::evdev
