// The mouse sources of this folder: an event device, a recording of one, or no mouse at all
// (with the reason). Each is a host::PollableSource the terminal host waits on.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "host/evdev/frame_assembler.h"
#include "host/evdev/record_reader.h"
#include "host/evdev/unique_fd.h"
#include "host/pollable_source.h"

namespace host::evdev {

class MouseSource : public host::PollableSource {
public:
    // What to tell the user once the terminal is theirs again: why there is no mouse, or
    // that the device went away. Empty when there is nothing to say.
    const std::string& message() const { return message_; }

protected:
    std::string message_;
};

// No usable mouse: reset answers "not installed"; message() says why.
class NoMouseSource final : public MouseSource {
public:
    explicit NoMouseSource(std::string reason) { message_ = std::move(reason); }
    int fd() const override { return -1; }
    void read_ready(machine::InputSink&, std::uint64_t) override {}
    int mouse_buttons() const override { return 0; }
};

// An event device, read as its frames come. Unplugged (end of file, ENODEV, any read
// error), it is closed and the mouse stays still with its buttons up; the count of buttons
// stays what it was, so the program keeps its mouse.
class DeviceSource final : public MouseSource {
public:
    // fd: open, non-blocking; path: for messages; buttons: 2 or 3.
    DeviceSource(UniqueFd fd, std::string path, int buttons);

    int fd() const override { return fd_.get(); }
    void read_ready(machine::InputSink& sink, std::uint64_t now_us) override;
    int mouse_buttons() const override { return buttons_; }

    bool unplugged() const { return !fd_; }

private:
    void deliver(machine::InputSink& sink, const input_event& ev);
    void unplug(machine::InputSink& sink, const std::string& why);

    UniqueFd fd_;
    std::string path_;
    int buttons_;
    RecordReader reader_;
    FrameAssembler frames_;
};

// A recording of an event device (a regular file or a FIFO of raw records), replayed at the
// pace of its timestamps: the first record's time is the moment replay starts. Three
// buttons. At its end the mouse stays still with its buttons up.
class RecordingSource final : public MouseSource {
public:
    // fd: open, non-blocking; path: for messages; fifo: a FIFO, whose writer may not have
    // come yet (an end of file before any data is then not the end).
    RecordingSource(UniqueFd fd, std::string path, bool fifo);

    // -1 while a frame waits for its time (the deadline tells when) and after the end.
    int fd() const override { return queue_.empty() ? fd_.get() : -1; }
    void read_ready(machine::InputSink& sink, std::uint64_t now_us) override;
    std::optional<std::uint64_t> deadline_us() const override;
    int mouse_buttons() const override { return 3; }

    bool ended() const { return !fd_ && queue_.empty(); }

private:
    struct DueFrame {
        MouseFrame frame;
        std::uint64_t due_us;  // host's monotonic clock
    };
    enum class Read { kMore, kNothingNow, kEnd };
    Read read_chunk(std::uint64_t now_us);
    void queue_frame(const MouseFrame& frame);
    bool writer_gone() const;
    void end(machine::InputSink& sink);

    UniqueFd fd_;
    std::string path_;
    bool fifo_;
    bool seen_data_ = false;
    RecordReader reader_;
    FrameAssembler frames_;
    std::deque<DueFrame> queue_;  // frames read but not yet due, in order
    std::uint8_t delivered_buttons_ = 0;

    bool anchored_ = false;
    std::int64_t first_record_us_ = 0;  // timestamp of the first record, recorder's clock
    std::uint64_t start_us_ = 0;        // when replay started, host's monotonic clock
    std::uint64_t last_due_us_ = 0;     // frames never go back in time
};

}  // namespace host::evdev
