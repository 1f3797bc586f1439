// Writes the reports of the mouse source, as they are given, as the records an event device
// gives, so the file replays as a mouse source: every event of every report (a device's own, or
// what a terminal's report, wheel step or extra button makes), time stamps in microseconds
// from the start of the recording. A recording of an absolute pointer opens with its axes.
// Writing never blocks the program: records gather in memory and go out in large writes on
// a non-blocking descriptor; the rest is written when the recording is finished, for about a
// second at most when a FIFO's reader is slow or gone (a regular file is written whole).
#pragma once

#include <linux/input.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "host/evdev/mouse_source.h"
#include "host/unique_fd.h"
#include "host/mouse_events.h"

namespace host::evdev {

class ReportRecorder final : public MouseEventObserver {
public:
    // Gathered bytes are written once this many are waiting.
    static constexpr std::size_t kWriteAtBytes = std::size_t{64} * 1024;
    // A reader that keeps a FIFO full: past this backlog, reports are counted, not kept.
    static constexpr std::size_t kMaxBacklogBytes = std::size_t{16} * 1024 * 1024;
    // How long finishing waits for a reader that takes nothing: the way out is not held.
    static constexpr std::chrono::milliseconds kFinishWait{1000};

    // Opens (or creates) the file at path, leaving what it holds until begin(), and keeps the
    // report that marks the start: empty, or for an absolute pointer ABS_X and then ABS_Y three
    // times each (minimum, maximum, position). A terminal is refused, and so is a FIFO nobody
    // reads yet. On failure returns nullptr and sets error to the reason.
    static std::unique_ptr<ReportRecorder> prepare(
        const std::string& path, std::string& error,
        const std::optional<AbsoluteAxes>& axes = std::nullopt);
    // prepare() and begin() at once.
    static std::unique_ptr<ReportRecorder> create(
        const std::string& path, std::string& error,
        const std::optional<AbsoluteAxes>& axes = std::nullopt);

    // The program will run: the file is emptied and the recording begins. Without it nothing
    // is written, and a file that create() made is removed again (a refused start leaves the
    // user's file as it was).
    void begin();

    // The moment the recording starts, on the clock of the reports' stamps (monotonic us):
    // the time 0 of the file. It is the moment of create() unless set.
    void set_start_us(std::int64_t start_us) { start_us_ = start_us; }

    // One report, its events written as given, each stamped relative to the start (a stamp
    // before it as 0); a lone SYN_DROPPED is followed by a SYN_REPORT, which ends the loss
    // for a reader of the file.
    void device_report(std::span<const input_event> events) override;

    // Writes everything still waiting (waiting up to wait for a reader that does not take
    // it) and closes the file. Returns what went wrong, with the number of reports not
    // written, or an empty string; a second call returns the same. A file ends on a whole
    // record: one cut short by a failed write (a full disk) is cut off.
    std::string finish(std::chrono::milliseconds wait = kFinishWait);

    ~ReportRecorder() override { finish(); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

private:
    ReportRecorder(UniqueFd fd, std::string path, bool created)
        : fd_(std::move(fd)), path_(std::move(path)), created_(created) {}
    void add(std::uint64_t t_us, std::uint16_t type, std::uint16_t code, std::int32_t value);
    // Writes what the descriptor takes now; false after a write error.
    bool write_some();
    // Reports not (wholly) written yet.
    std::uint64_t unwritten_reports() const;

    UniqueFd fd_;
    std::string path_;
    bool created_ = false;  // the file did not exist before create()
    bool begun_ = false;
    bool regular_ = false;          // a regular file: cut back to whole records after a failure
    std::uint64_t file_bytes_ = 0;  // bytes written to the file
    std::string pending_;  // records not yet written, the first perhaps in part
    std::size_t head_written_ = 0;  // bytes of pending_'s first record already written
    bool start_written_ = false;    // the report that marks the start has gone out
    std::int64_t start_us_ = 0;     // time 0 of the file, on the reports' clock
    int write_error_ = 0;
    std::uint64_t dropped_reports_ = 0;  // left out while the backlog was full
    std::uint64_t lost_reports_ = 0;     // recorded after a write error
    bool gave_up_ = false;               // finishing waited its time for the reader
    bool finished_ = false;
    std::string result_;
};

}  // namespace host::evdev
