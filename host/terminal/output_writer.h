// The terminal's output, written without ever blocking the program: what the terminal does
// not take at once waits in a bounded backlog and goes when the terminal can take more.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "host/terminal/wait_set.h"

namespace host::terminal {

// Writes all of bytes to fd, waiting while it takes nothing (not ready) until give_up at most.
// Returns how many were written: all of them unless the time ran out or the write failed.
std::size_t write_all(int fd, std::string_view bytes, Deadline give_up);

class OutputWriter {
public:
    // A few full repaints: a terminal that lags further behind gets a fresh screen instead.
    static constexpr std::size_t kBacklogLimitBytes = std::size_t{64} * 1024;
    static constexpr std::size_t kBacklogLimit = kBacklogLimitBytes;  // the older name

    // Writes to fd, which should be non-blocking; not owned.
    explicit OutputWriter(int fd) : fd_(fd) {}

    int fd() const { return fd_; }

    // Sends bytes that must arrive whole and in order, after what was sent before. A frame
    // may be dropped before it begins; control sequences (modes, screens) never are. False
    // when frames were dropped (the backlog passed its limit, or a write failed): what the
    // terminal shows is no longer what was sent, and the next frame must repaint it all.
    bool send(std::string_view bytes, bool frame);

    // Writes what the terminal takes now; false as for send().
    bool flush();
    bool backlogged() const { return !units_.empty(); }
    std::size_t backlog_bytes() const { return bytes_; }

    // Drops every frame that has not begun (the one being written goes on whole).
    void drop_frames();
    // Forgets what is left, even a unit half written: the terminal is being given back and
    // its pending output was discarded.
    void clear();

    // Writes the backlog, waiting while the terminal takes nothing until give_up at most.
    bool drain(Deadline give_up);

private:
    struct Unit {
        std::string bytes;
        bool frame;
    };

    int fd_;
    std::deque<Unit> units_;
    std::size_t front_written_ = 0;  // bytes of the front unit already written
    std::size_t bytes_ = 0;          // backlog not yet written
};

}  // namespace host::terminal
