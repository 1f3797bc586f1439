#include "host/evdev/mouse_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <system_error>

#include "host/evdev/device_probe.h"

namespace host::evdev {

namespace {

// One read takes this many records at most; a call reads a few times, so a flood of
// reports cannot hold the pump away from the keyboard.
constexpr std::size_t kRecordsPerRead = 64;
constexpr int kReadsPerCall = 16;

using ReadBuffer = std::array<std::uint8_t, kRecordsPerRead * RecordReader::kRecordBytes>;

// read() that retries when a signal interrupts it.
ssize_t read_some(int fd, ReadBuffer& buf) {
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n >= 0 || errno != EINTR) return n;
    }
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

}  // namespace

// ---- DeviceSource

DeviceSource::DeviceSource(UniqueFd fd, std::string path, int buttons)
    : fd_(std::move(fd)), path_(std::move(path)), buttons_(buttons >= 3 ? 3 : 2) {}

void DeviceSource::deliver(machine::InputSink& sink, const input_event& ev) {
    if (const auto frame = frames_.push(ev))
        sink.mickey_report(frame->dx_mickeys, frame->dy_mickeys, frame->buttons);
    if (frames_.resync_pending()) {
        // Events were lost: the buttons are read back from the device, motion is not guessed.
        if (const auto frame = frames_.resync(query_buttons(fd_.get())))
            sink.mickey_report(0, 0, frame->buttons);
    }
}

void DeviceSource::read_ready(machine::InputSink& sink, std::uint64_t) {
    ReadBuffer buf;
    for (int i = 0; i < kReadsPerCall && fd_; ++i) {
        const ssize_t n = read_some(fd_.get(), buf);
        if (n > 0) {
            reader_.feed(std::span(buf.data(), static_cast<std::size_t>(n)),
                         [&](const input_event& ev) { deliver(sink, ev); });
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n == 0) {
            unplug(sink, "the device went away");
        } else if (errno == ENODEV) {
            unplug(sink, "the device was unplugged");
        } else {
            unplug(sink, std::string("reading the device failed: ") +
                             std::generic_category().message(errno));
        }
    }
}

void DeviceSource::unplug(machine::InputSink& sink, const std::string& why) {
    fd_.reset();
    reader_.finish();
    message_ = "mousetest: " + path_ + ": " + why + "; the mouse stood still from then on";
    // Nothing is held on a mouse that is gone.
    if (frames_.buttons() != 0) {
        frames_ = FrameAssembler{};
        sink.mickey_report(0, 0, 0);
    }
}

// ---- RecordingSource

RecordingSource::RecordingSource(UniqueFd fd, std::string path, bool fifo)
    : fd_(std::move(fd)), path_(std::move(path)), fifo_(fifo) {}

std::optional<std::uint64_t> RecordingSource::deadline_us() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().due_us;
}

void RecordingSource::queue_frame(const MouseFrame& frame) {
    // The time since the first record, never negative, after the frame before.
    std::int64_t offset_us = 0;
    if (__builtin_sub_overflow(frame.time_us, first_record_us_, &offset_us))
        offset_us = frame.time_us < first_record_us_ ? 0 : std::numeric_limits<std::int64_t>::max();
    const std::uint64_t due =
        add_saturating(start_us_, static_cast<std::uint64_t>(std::max<std::int64_t>(offset_us, 0)));
    last_due_us_ = std::max(last_due_us_, due);
    queue_.push_back(DueFrame{frame, last_due_us_});
}

bool RecordingSource::writer_gone() const {
    // A FIFO read gives end of file both before its writer came and after it left; only the
    // second raises POLLHUP.
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN);
}

RecordingSource::Read RecordingSource::read_chunk(std::uint64_t now_us) {
    ReadBuffer buf;
    const ssize_t n = read_some(fd_.get(), buf);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Read::kNothingNow;
        message_ = "mousetest: " + path_ +
                   ": reading the recording failed: " + std::generic_category().message(errno);
        return Read::kEnd;
    }
    if (n == 0) {
        if (fifo_ && !seen_data_ && !writer_gone()) return Read::kNothingNow;
        return Read::kEnd;
    }
    seen_data_ = true;
    reader_.feed(std::span(buf.data(), static_cast<std::size_t>(n)), [&](const input_event& ev) {
        if (!anchored_) {
            anchored_ = true;
            first_record_us_ = timestamp_us(ev);
            start_us_ = last_due_us_ = now_us;
        }
        if (const auto frame = frames_.push(ev)) queue_frame(*frame);
        // A recording cannot be asked for its buttons: the last known state stays.
        frames_.resync(std::nullopt);
    });
    return Read::kMore;
}

void RecordingSource::end(machine::InputSink& sink) {
    fd_.reset();
    reader_.finish();  // a record cut off at the end is dropped
    if (queue_.empty() && delivered_buttons_ != 0) {
        delivered_buttons_ = 0;
        sink.mickey_report(0, 0, 0);
    }
}

void RecordingSource::read_ready(machine::InputSink& sink, std::uint64_t now_us) {
    for (int i = 0; i <= kReadsPerCall; ++i) {
        while (!queue_.empty() && queue_.front().due_us <= now_us) {
            const MouseFrame f = queue_.front().frame;
            queue_.pop_front();
            delivered_buttons_ = f.buttons;
            sink.mickey_report(f.dx_mickeys, f.dy_mickeys, f.buttons);
        }
        if (!queue_.empty()) return;
        if (!fd_) {
            end(sink);
            return;
        }
        if (i == kReadsPerCall) return;
        const Read r = read_chunk(now_us);
        if (r == Read::kNothingNow) return;
        if (r == Read::kEnd) end(sink);
    }
}

}  // namespace host::evdev
