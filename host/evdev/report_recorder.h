// Writes the mouse reports the driver receives as the records an event device gives, so the
// file replays as a mouse source: one frame a report (REL_X, REL_Y, the buttons that changed,
// SYN_REPORT), timestamps in microseconds from the start of the recording.
// Writing never blocks the program: records gather in memory and go out in large writes on
// a non-blocking descriptor; the rest is written when the recording is finished.
#pragma once

#include <linux/input.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/evdev/unique_fd.h"

namespace host::evdev {

class ReportRecorder {
public:
    // Gathered bytes are written once this many are waiting.
    static constexpr std::size_t kWriteAtBytes = std::size_t{64} * 1024;
    // A reader that keeps a FIFO full: past this backlog, reports are counted, not kept.
    static constexpr std::size_t kMaxBacklogBytes = std::size_t{16} * 1024 * 1024;

    // Creates (or empties) the file at path and writes the record that marks the start.
    // On failure returns nullptr and sets error to the reason.
    static std::unique_ptr<ReportRecorder> create(const std::string& path, std::string& error);

    // One report, t_us after the start: the motion in mickeys and the buttons held.
    void record(std::uint64_t t_us, int dx_mickeys, int dy_mickeys, std::uint8_t buttons);

    // Writes everything still waiting and closes the file. Returns what went wrong, or an
    // empty string; a second call returns the same.
    std::string finish();

    ~ReportRecorder() { finish(); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

private:
    ReportRecorder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    void add(std::uint64_t t_us, std::uint16_t type, std::uint16_t code, std::int32_t value);
    // Writes what the descriptor takes now; false after a write error.
    bool write_some();

    UniqueFd fd_;
    std::string path_;
    std::string pending_;  // whole records not yet written
    std::uint8_t buttons_ = 0;
    int write_error_ = 0;
    std::uint64_t dropped_reports_ = 0;
    bool finished_ = false;
    std::string result_;
};

}  // namespace host::evdev
