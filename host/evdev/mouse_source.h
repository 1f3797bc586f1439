// The mouse sources of this folder: an event device, a recording of one, or no mouse at all
// (with the reason). Each is a host::PollableSource the terminal host waits on and a
// host::MouseSource, and hands every report to its observers.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include <vector>

#include "host/evdev/device_probe.h"
#include "host/evdev/report_assembler.h"
#include "host/evdev/record_reader.h"
#include "host/evdev/recording_format.h"
#include "host/unique_fd.h"
#include "host/mouse_observers.h"
#include "host/mouse_source.h"
#include "host/pollable_source.h"

namespace host::evdev {

// An absolute pointer's axes mapped onto the virtual screen (0-639 by 0-199 pixels).
struct ScreenMapping {
    AxisRange x, y;
    int pixel_x(int value) const;
    int pixel_y(int value) const;
};

// An absolute pointer's axes and its position at a moment, in the device's units.
struct AbsoluteAxes {
    ScreenMapping mapping;
    int x_now = 0, y_now = 0;
};

// The base of this folder's sources: what the terminal host waits on (host::PollableSource)
// and what the entry point watches and asks (host::MouseSource), with what it says at exit.
class EvdevMouseSource : public host::PollableSource, public host::MouseSource {
public:
    // What to tell the user once the terminal is theirs again: why there is no mouse, or
    // that the device went away. Empty when there is nothing to say.
    const std::string& message() const { return message_; }
    // What the source is, for the log, the view's title and the exit: a device by its name,
    // ids, bus and node, a recording by its path; empty for no mouse.
    const std::string& description() const { return description_; }
    // A setting that names several devices: a usage error (status 2), message() lists them.
    bool usage_error() const { return usage_error_; }

    void add_observer(MouseEventObserver& observer) final { observers_.add(observer); }
    // A device's reports carry the kernel's stamps, a replay's their recorded times (what a
    // source stamps itself, an unplugged device's releases, takes the stamp clock).
    Stamps stamps() const final { return Stamps::kBySource; }
    // The axes of an absolute pointer and where it pointed at open, for a recording's first
    // report; nothing for a relative mouse, a replay or several devices.
    virtual std::optional<AbsoluteAxes> absolute_axes() const { return std::nullopt; }
    // The clock of the time stamps this source makes itself (a replay's, the releases of an
    // unplugged device): monotonic microseconds, or a test's own clock.
    void set_stamp_clock(std::function<std::int64_t()> now_us) { stamp_now_us_ = std::move(now_us); }
    // The source is not what was named: a recording that is none, is empty or is cut short.
    // message() says why; the program ends with status 1.
    bool failed() const { return failed_; }
    // The device's name as a recording gives it; empty when it gives none.
    const std::string& device_name() const { return device_name_; }

protected:
    std::string message_, device_name_;
    std::string description_;
    bool failed_ = false;
    bool usage_error_ = false;
    MouseObservers observers_;
    std::function<std::int64_t()> stamp_now_us_ = monotonic_now_us;
};

// "at 18:42:07, 12.3 s after the start": when something happened, by the wall clock now and
// the monotonic time since the start (both on the stamp clock, microseconds).
std::string when_text(std::int64_t at_us, std::int64_t start_us);

// No usable mouse: reset answers "not installed"; message() says why.
class NoMouseSource final : public EvdevMouseSource {
public:
    // Why there is none: no mouse to be had, a recording that is none (see failed()), or a
    // setting that names several (see usage_error()).
    enum class Why { kAbsent, kFailed, kUsageError };
    explicit NoMouseSource(std::string reason, Why why = Why::kAbsent) {
        message_ = std::move(reason);
        failed_ = why == Why::kFailed;
        usage_error_ = why == Why::kUsageError;
    }
    int fd() const override { return -1; }
    void read_ready(machine::InputSink&, std::uint64_t) override {}
    int mouse_buttons() const override { return 0; }
};

// An event device, read as its reports come, its time stamps on the monotonic clock. A
// relative mouse gives its counts as mickeys; an absolute pointer gives its position, mapped
// onto the virtual screen as a terminal's pointer is. After lost events (SYN_DROPPED) the
// buttons and position are read back from the device. Unplugged (end of file, ENODEV, any
// read error), it is closed and the mouse stays still with its buttons up; the count of
// buttons stays what it was, so the program keeps its mouse.
class DeviceSource final : public EvdevMouseSource {
public:
    // fd: open, non-blocking; path: for messages; caps: what the probe found (a mouse);
    // io: the ioctls, the kernel's unless a test fakes them.
    DeviceSource(UniqueFd fd, std::string path, const DeviceCapabilities& caps,
                 DeviceIoctls& io = kernel_ioctls());

    int fd() const override { return fd_.get(); }
    void read_ready(machine::InputSink& sink, std::uint64_t now_us) override;
    int mouse_buttons() const override { return buttons_; }

    bool unplugged() const { return !fd_; }
    std::optional<AbsoluteAxes> absolute_axes() const override;
    // Whether the kernel took the request for monotonic time stamps.
    bool monotonic_time() const { return monotonic_; }
    // How often the kernel lost events (SYN_DROPPED).
    std::uint64_t dropped_count() const { return syn_dropped_seen_; }
    const std::string& path() const { return path_; }
    const DeviceIdentity& identity() const { return identity_; }
    bool absolute() const { return mapping_.has_value(); }
    // When it went away, on the stamp clock; nothing while it is there.
    std::optional<std::int64_t> gone_at_us() const { return gone_at_us_; }

private:
    void deliver(machine::InputSink& sink, const input_event& ev);
    void report(machine::InputSink& sink, const DriverReport& r);
    void unplug(machine::InputSink& sink, const std::string& why);

    UniqueFd fd_;
    std::string path_;
    DeviceIdentity identity_;
    int buttons_;
    DeviceIoctls& io_;
    std::optional<std::int64_t> first_read_us_, gone_at_us_;  // stamp clock
    std::optional<ScreenMapping> mapping_;  // an absolute pointer's
    machine::PointerMotion pointer_;        // its mickeys
    int x_at_open_ = 0, y_at_open_ = 0;
    bool monotonic_ = false;
    std::uint64_t syn_dropped_seen_ = 0;
    DriverReport last_report_;  // the last report the driver got
    RecordReader reader_;
    ReportAssembler assembler_;
};

// A recording of an event device (a regular file or a FIFO: raw records, evemu-record text or
// libinput record YAML), replayed at the
// pace of its timestamps: the first record's time is the moment replay starts. The driver
// gets the reports it got when recording; the observers get every report, stamped with its
// recorded time moved to the monotonic time replay started (the time it is replayed at, but
// where the recording's clock stepped back: from there the reports play on from the report
// before, and their stamps keep the step for the observers to see). A first report giving each of ABS_X and ABS_Y twice
// (minimum, then maximum) holds an absolute pointer's ranges: its positions are then mapped as
// the device's were. Three buttons. At its end the mouse stays still with its buttons up.
class RecordingSource final : public EvdevMouseSource {
public:
    // fd: open, non-blocking; path: for messages; fifo: a FIFO, whose writer may not have
    // come yet (an end of file before any data is then not the end). device_name: what the
    // file says, where it was read before.
    RecordingSource(UniqueFd fd, std::string path, bool fifo, std::string device_name = {});

    // -1 while a report waits for its time (the deadline tells when) and after the end.
    int fd() const override { return queue_.empty() ? fd_.get() : -1; }
    void read_ready(machine::InputSink& sink, std::uint64_t now_us) override;
    std::optional<std::uint64_t> deadline_us() const override;
    int mouse_buttons() const override { return 3; }

    bool ended() const { return !fd_ && queue_.empty(); }

private:
    struct DueReport {
        std::optional<DriverReport> report;  // for the driver
        std::vector<input_event> events;   // for the observers
        std::uint64_t due_us;              // host's monotonic clock
        std::int64_t recorded_us;          // its recorded time since the first record's
    };
    enum class Read { kMore, kNothingNow, kEnd };
    Read read_chunk(std::uint64_t now_us);
    void take_record(const input_event& ev, std::uint64_t now_us);
    void queue_report(std::optional<DriverReport> report, std::span<const input_event> events);
    void play(machine::InputSink& sink, DueReport& due);
    bool take_axis_ranges(std::span<const input_event> events);
    bool writer_gone() const;
    void not_a_recording();
    void end(machine::InputSink& sink);

    UniqueFd fd_;
    std::string path_;
    bool fifo_;
    bool seen_data_ = false, decoded_ = false;
    RecordingDecoder decoder_;
    std::uint64_t last_now_us_ = 0;  // the host's time of the last read
    ReportAssembler assembler_;
    std::deque<DueReport> queue_;  // reports read but not yet due, in order
    std::uint8_t delivered_buttons_ = 0;
    DriverReport last_report_;  // the last report the driver got
    bool first_report_ = true;
    std::optional<ScreenMapping> mapping_;  // from the recording's first report
    machine::PointerMotion pointer_;        // its mickeys
    std::int64_t replay_anchor_us_ = 0;     // monotonic time when replay started

    bool anchored_ = false;
    std::int64_t first_record_us_ = 0;  // timestamp of the first record, recorder's clock
    std::uint64_t start_us_ = 0;        // when replay started, host's monotonic clock
    std::uint64_t last_due_us_ = 0;     // reports never go back in time
    // A recording stamped on the wall clock can step back: from such a step the reports play
    // on from the report before, shifted by the steps so far.
    std::optional<std::int64_t> last_record_us_;
    std::int64_t shift_us_ = 0;
};

}  // namespace host::evdev
