// One wait of the terminal host, as a value: the descriptors it watches (the signal pipe, the
// terminal's input, one more input, room in the terminal's output), a deadline, and what fired.
// The host's wait, the negotiation's, the way out's settle, the writes that must go whole and
// the log's last lines all wait through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace host::terminal {

// A real-time bound, as the way out counts its waits: steady_clock, whatever clock the host keeps.
using Deadline = std::chrono::steady_clock::time_point;

struct WaitSet {
    // What was ready when the wait returned (a hang-up or an error counts: the read or write
    // that follows finds it); nothing when the deadline passed first.
    struct Fired {
        bool signals = false;  // a signal came; its byte in the pipe is spent
        bool input = false;
        bool also = false;
        bool room = false;
        bool failed = false;  // the wait itself failed (not a signal): waiting again will not help
        bool any() const { return signals || input || also || room; }
    };

    // Each -1 when not watched.
    int signals = -1;  // the signal trap's self-pipe (non-blocking), readable while a signal waits
    int input = -1;    // the terminal's input
    int also = -1;     // one more input: a mouse source joined with the keyboard
    int room = -1;     // the terminal's output, watched for room to write

    // Waits until a descriptor is ready or until the deadline (none: no deadline; one that has
    // passed: a look that does not wait). A wait a signal interrupts goes on for the time left:
    // the handler's byte in the signal pipe is what ends it. The signal pipe is emptied when it
    // fired.
    Fired wait(std::optional<Deadline> until) const;
    // The same, the deadline given as the time left in microseconds: a deadline of the host's
    // clock less its time now. No clock is read (the pump waits once a report): a signal's
    // interruption ends this wait with nothing fired, and the caller, which times by its own
    // clock, waits again for what is left. Without a deadline it is wait(std::nullopt).
    Fired wait_us(std::optional<std::uint64_t> timeout_us) const;
};

}  // namespace host::terminal
