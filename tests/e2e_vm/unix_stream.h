// A connected Unix stream socket read by delimiter against a deadline: the channel to QEMU's
// monitor and to the guest's serial console.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/unique_fd.h"

namespace vm_test {

using Clock = std::chrono::steady_clock;

class UnixStream {
public:
    // Connects to the socket at path, trying again until the deadline while it is not there
    // yet (QEMU makes it after it starts).
    static std::optional<UnixStream> connect(const std::string& path, Clock::time_point deadline);

    bool write_all(std::string_view bytes);
    // The bytes up to and including the next delimiter; nothing at the deadline or once the
    // peer has closed.
    std::optional<std::string> read_until(std::string_view delimiter, Clock::time_point deadline);

private:
    explicit UnixStream(host::UniqueFd fd) : fd_(std::move(fd)) {}

    host::UniqueFd fd_;
    std::string buffer_;  // read but not yet taken
};

}  // namespace vm_test
