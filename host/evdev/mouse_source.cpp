#include "host/evdev/mouse_source.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

#include "host/interrupted_retry.h"

namespace host::evdev {

namespace {

// One read takes this many records at most; a call reads a few times, so a flood of
// reports cannot hold the pump away from the keyboard.
constexpr std::size_t kRecordsPerRead = 64;
constexpr int kReadsPerCall = 16;

using ReadBuffer = std::array<std::uint8_t, kRecordsPerRead * RecordReader::kRecordBytes>;

ssize_t read_some(int fd, ReadBuffer& buf) {
    return retry_interrupted([&] { return ::read(fd, buf.data(), buf.size()); });
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The releases of every button in held, as one report for the observers.
std::vector<input_event> releases_of(ButtonBits held, std::int64_t time_us) {
    std::vector<input_event> out;
    for (std::uint16_t code = BTN_LEFT; code <= BTN_TOUCH; ++code) {
        if ((held & button_bit(code)) != 0) out.push_back(make_input_event(time_us, EV_KEY, code, 0));
    }
    if (!out.empty()) out.push_back(make_input_event(time_us, EV_SYN, SYN_REPORT, 0));
    return out;
}

int scale(int value, const AxisRange& range, int pixels) {
    const std::int64_t span = std::int64_t{range.maximum} - range.minimum + 1;
    if (span <= 1) return 0;
    const std::int64_t p = (std::int64_t{value} - range.minimum) * pixels / span;
    return static_cast<int>(std::clamp<std::int64_t>(p, 0, pixels - 1));
}

}  // namespace

std::string when_text(std::int64_t at_us, std::int64_t start_us) {
    const std::time_t wall = std::time(nullptr);
    std::tm local{};
    std::array<char, 64> clock{};
    if (::localtime_r(&wall, &local) == nullptr || std::strftime(clock.data(), clock.size(), "%H:%M:%S", &local) == 0)
        clock[0] = '\0';
    std::array<char, 96> out{};
    std::snprintf(out.data(), out.size(), "at %s%s%.1f s after the start", clock.data(), clock[0] ? ", " : "",
                  static_cast<double>(std::max<std::int64_t>(at_us - start_us, 0)) / 1e6);
    return out.data();
}

// The virtual screen: 8 x 8 pixels a text cell.
int ScreenMapping::pixel_x(int value) const { return scale(value, x, machine::kColumns * 8); }
int ScreenMapping::pixel_y(int value) const { return scale(value, y, machine::kRows * 8); }

// ---- DeviceSource

DeviceSource::DeviceSource(UniqueFd fd, std::string path, const DeviceCapabilities& caps,
                           DeviceIoctls& io)
    : fd_(std::move(fd)), path_(std::move(path)), buttons_(caps.buttons() >= 3 ? 3 : 2), io_(io) {
    if (fd_) identity_ = probe_identity(fd_.get(), io_);
    description_ = device_title(identity_, path_);
    // The kernel's default is the wall clock, which jumps when the clock is set.
    monotonic_ = fd_ && io_.set_clock(fd_.get(), CLOCK_MONOTONIC);
    if (caps.absolute()) {
        mapping_ = ScreenMapping{caps.x_range, caps.y_range};
        x_at_open_ = caps.x_now;
        y_at_open_ = caps.y_now;
        assembler_.set_position(caps.x_now, caps.y_now);
    }
}

std::optional<AbsoluteAxes> DeviceSource::absolute_axes() const {
    if (!mapping_) return std::nullopt;
    return AbsoluteAxes{*mapping_, x_at_open_, y_at_open_};
}

void DeviceSource::report(machine::InputSink& sink, const DriverReport& r) {
    last_report_ = r;
    if (mapping_)
        sink.pointer_report(pointer_.report_at(mapping_->pixel_x(r.abs_x), mapping_->pixel_y(r.abs_y), r.buttons));
    else
        sink.mickey_report(r.dx_mickeys, r.dy_mickeys, r.buttons);
}

void DeviceSource::deliver(machine::InputSink& sink, const input_event& ev) {
    if (ev.type == EV_SYN && ev.code == SYN_DROPPED) ++syn_dropped_seen_;
    Assembled out = assembler_.push(ev);
    if (out.kind == Assembled::Kind::kReadBack) {
        // Events were lost: the buttons and position are read back from the device, motion
        // is not guessed.
        out = assembler_.read_back(query_state(fd_.get(), mapping_.has_value(), io_));
    }
    if (out.kind != Assembled::Kind::kReport) return;
    observers_.device_report(out.events);
    if (out.driver) report(sink, *out.driver);
}

void DeviceSource::read_ready(machine::InputSink& sink, std::uint64_t) {
    if (!first_read_us_ && fd_) first_read_us_ = stamp_now_us_();
    ReadBuffer buf;
    for (int i = 0; i < kReadsPerCall && fd_; ++i) {
        const ssize_t n = read_some(fd_.get(), buf);
        if (n > 0) {
            reader_.feed(std::span(buf.data(), static_cast<std::size_t>(n)),
                         [&](const input_event& ev) { deliver(sink, ev); });
            continue;
        }
        if (n < 0 && not_ready(errno)) return;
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
    const std::int64_t now = stamp_now_us_();
    gone_at_us_ = now;
    message_ = "mousetest: " + description_ + ": " + why + " " + when_text(now, first_read_us_.value_or(now)) +
               "; the mouse stood still from then on";
    // Nothing is held on a mouse that is gone.
    observers_.device_report(releases_of(assembler_.button_bits(), now));
    const bool held = assembler_.buttons() != 0;
    assembler_ = ReportAssembler{};
    if (!held) return;
    DriverReport up = last_report_;
    up.dx_mickeys = up.dy_mickeys = 0;
    up.buttons = 0;
    report(sink, up);
}

// ---- RecordingSource

RecordingSource::RecordingSource(UniqueFd fd, std::string path, bool fifo, std::string device_name)
    : fd_(std::move(fd)), path_(std::move(path)), fifo_(fifo) {
    device_name_ = std::move(device_name);
    description_ = path_;
}

void RecordingSource::not_a_recording() {
    failed_ = true;
    message_ = "mousetest: " + path_ + ": " + decoder_.error();
}

std::optional<std::uint64_t> RecordingSource::deadline_us() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().due_us;
}

void RecordingSource::queue_report(std::optional<DriverReport> report,
                                  std::span<const input_event> events) {
    const std::int64_t time_us = timestamp_us(events.back());
    // A step back of the recording's clock: the report plays at the time of the one before, and
    // the rest keep their pace from there.
    if (last_record_us_ && time_us < *last_record_us_ &&
        __builtin_add_overflow(shift_us_, *last_record_us_ - time_us, &shift_us_))
        shift_us_ = std::numeric_limits<std::int64_t>::max();
    last_record_us_ = time_us;
    // The time since the first record, never negative, after the report before.
    std::int64_t offset_us = 0;
    if (__builtin_sub_overflow(time_us, first_record_us_, &offset_us))
        offset_us = time_us < first_record_us_ ? 0 : std::numeric_limits<std::int64_t>::max();
    std::int64_t shifted_us = 0;
    if (__builtin_add_overflow(offset_us, shift_us_, &shifted_us)) shifted_us = std::numeric_limits<std::int64_t>::max();
    const std::uint64_t due =
        add_saturating(start_us_, static_cast<std::uint64_t>(std::max<std::int64_t>(shifted_us, 0)));
    last_due_us_ = std::max(last_due_us_, due);
    queue_.push_back(
        DueReport{report, std::vector<input_event>(events.begin(), events.end()), last_due_us_, offset_us});
}

bool RecordingSource::take_axis_ranges(std::span<const input_event> events) {
    // ABS_X three times (minimum, maximum, position at the start), ABS_Y the same.
    std::vector<int> x, y;
    for (const input_event& ev : events) {
        if (ev.type != EV_ABS) continue;
        if (ev.code == ABS_X) x.push_back(ev.value);
        if (ev.code == ABS_Y) y.push_back(ev.value);
    }
    if (x.size() != 3 || y.size() != 3 || x[1] <= x[0] || y[1] <= y[0]) return false;
    mapping_ = ScreenMapping{{x[0], x[1]}, {y[0], y[1]}};
    assembler_ = ReportAssembler{};
    assembler_.set_position(x[2], y[2]);
    return true;
}

bool RecordingSource::writer_gone() const {
    // A FIFO read gives end of file both before its writer came and after it left; only the
    // second raises POLLHUP.
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP) && !(p.revents & POLLIN);
}

void RecordingSource::take_record(const input_event& ev, std::uint64_t now_us) {
    if (!anchored_) {
        anchored_ = true;
        first_record_us_ = timestamp_us(ev);
        start_us_ = last_due_us_ = now_us;
        replay_anchor_us_ = stamp_now_us_();
    }
    Assembled out = assembler_.push(ev);
    // A recording cannot be asked what the device held: the last known state stays.
    if (out.kind == Assembled::Kind::kReadBack) out = assembler_.read_back(std::nullopt);
    if (out.kind != Assembled::Kind::kReport) return;
    // The report's time first: taking the ranges starts the assembler, and its report, anew.
    const std::int64_t time_us = timestamp_us(out.events.back());
    if (std::exchange(first_report_, false) && take_axis_ranges(out.events)) {
        // The ranges describe the device; for the observers it is the start's empty report.
        const input_event start = make_input_event(time_us, EV_SYN, SYN_REPORT, 0);
        queue_report(std::nullopt, std::span(&start, 1));
    } else {
        queue_report(out.driver, out.events);
    }
}

RecordingSource::Read RecordingSource::read_chunk(std::uint64_t now_us) {
    ReadBuffer buf;
    const ssize_t n = read_some(fd_.get(), buf);
    if (n < 0) {
        if (not_ready(errno)) return Read::kNothingNow;
        message_ = "mousetest: " + path_ +
                   ": reading the recording failed: " + std::generic_category().message(errno);
        return Read::kEnd;
    }
    if (n == 0) {
        if (fifo_ && !seen_data_ && !writer_gone()) return Read::kNothingNow;
        return Read::kEnd;
    }
    seen_data_ = true;
    last_now_us_ = now_us;
    if (!decoder_.feed(std::span(buf.data(), static_cast<std::size_t>(n)),
                       [&](const input_event& ev) { take_record(ev, now_us); })) {
        not_a_recording();
        return Read::kEnd;
    }
    if (device_name_.empty()) device_name_ = decoder_.device_name();
    return Read::kMore;
}

void RecordingSource::play(machine::InputSink& sink, DueReport& due) {
    // Stamped with its recorded time from when replay started, on the monotonic clock, as a
    // device's would be: the time it is replayed at, but for a step back of the recording's
    // clock, which the stamps keep.
    std::int64_t replayed_us = 0;
    if (__builtin_add_overflow(replay_anchor_us_, due.recorded_us, &replayed_us))
        replayed_us = due.recorded_us < 0 ? 0 : std::numeric_limits<std::int64_t>::max();
    for (input_event& ev : due.events) {
        const input_event stamped = make_input_event(replayed_us, ev.type, ev.code, ev.value);
        ev.input_event_sec = stamped.input_event_sec;
        ev.input_event_usec = stamped.input_event_usec;
    }
    observers_.device_report(due.events);
    if (!due.report) return;
    last_report_ = *due.report;
    delivered_buttons_ = due.report->buttons;
    if (mapping_)
        sink.pointer_report(pointer_.report_at(mapping_->pixel_x(due.report->abs_x),
                                               mapping_->pixel_y(due.report->abs_y), due.report->buttons));
    else
        sink.mickey_report(due.report->dx_mickeys, due.report->dy_mickeys,
                           due.report->buttons);
}

void RecordingSource::end(machine::InputSink& sink) {
    fd_.reset();
    // The end of the file: what was kept to tell its format is played, and a file that is
    // none, is empty or ends inside a record or a line is said to be so.
    if (!std::exchange(decoded_, true) && !failed_ &&
        !decoder_.finish([&](const input_event& ev) { take_record(ev, last_now_us_); }))
        not_a_recording();
    else if (decoder_.cut_bytes() > 0 && message_.empty())
        message_ = "mousetest: " + path_ + ": " + cut_short_note(decoder_.cut_bytes());
    if (!queue_.empty()) return;
    // Every report has played: nothing stays held.
    observers_.device_report(releases_of(assembler_.button_bits(),
                                 replay_anchor_us_ + static_cast<std::int64_t>(last_due_us_ - start_us_)));
    assembler_ = ReportAssembler{};
    if (delivered_buttons_ != 0) {
        delivered_buttons_ = 0;
        if (mapping_)
            sink.pointer_report(
                pointer_.report_at(mapping_->pixel_x(last_report_.abs_x), mapping_->pixel_y(last_report_.abs_y), 0));
        else
            sink.mickey_report(0, 0, 0);
    }
}

void RecordingSource::read_ready(machine::InputSink& sink, std::uint64_t now_us) {
    for (int i = 0; i <= kReadsPerCall; ++i) {
        while (!queue_.empty() && queue_.front().due_us <= now_us) {
            DueReport due = std::move(queue_.front());
            queue_.pop_front();
            play(sink, due);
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
