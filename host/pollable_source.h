// An input source a host waits on with poll(): the seam through which the terminal host takes
// its mouse from another source (a Linux input device, a recording) instead of the terminal.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/host.h"

namespace host {

class PollableSource {
public:
    virtual ~PollableSource() = default;
    // The descriptor to wait on for readability, or -1 while there is none (unplugged).
    virtual int fd() const = 0;
    // Delivers what is ready now without blocking; now_us is the host's monotonic clock.
    virtual void read_ready(machine::InputSink& sink, std::uint64_t now_us) = 0;
    // A time at which the source has something to deliver without the descriptor becoming
    // readable (a recording replayed at the pace of its timestamps), or nothing.
    virtual std::optional<std::uint64_t> deadline_us() const { return std::nullopt; }
    // Mouse buttons: 2 or 3, or 0 when the source is not usable.
    virtual int mouse_buttons() const = 0;
};

}  // namespace host
