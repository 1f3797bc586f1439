/*
 * Wraps a Unix socket with blocking writes and with reads that end at a delimiter or a deadline.
 * Bytes that arrive beyond a delimiter stay in the buffer for the next read_until, so callers can
 * take one stream apart with different delimiters in turn.
 */
#include "unix_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace vm_test {

namespace {

// Never negative, since poll would take that as no time limit; the cap of 60,000 keeps the value
// within int.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

}  // namespace

std::optional<UnixStream> UnixStream::connect(const std::string& path, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating zero must fit too; a path too long fails at once, as retrying cannot help.
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    for (;;) {
        // Each try gets a new socket: POSIX leaves a socket's state unspecified after a failed
        // connect.
        host::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd) return std::nullopt;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return UnixStream(std::move(fd));
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool UnixStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, a closed peer would raise SIGPIPE and by default end the process.
        const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> UnixStream::read_until(std::string_view delimiter,
                                                  Clock::time_point deadline) {
    std::size_t searched = 0;
    for (;;) {
        if (const std::size_t at = buffer_.find(delimiter, searched); at != std::string::npos) {
            std::string taken = buffer_.substr(0, at + delimiter.size());
            buffer_.erase(0, at + delimiter.size());
            return taken;
        }
        // A delimiter may be split between reads: with 100 bytes held and a delimiter of 7, the
        // search resumes at 94, keeping the last 6.
        searched = buffer_.size() >= delimiter.size() ? buffer_.size() - delimiter.size() + 1 : 0;
        pollfd p{fd_.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, remaining_ms(deadline));
        // poll can time out early, through the cap or the rounding down to whole milliseconds, so
        // the clock decides.
        if ((ready < 0 && errno == EINTR) || (ready == 0 && Clock::now() < deadline)) continue;
        if (ready <= 0) return std::nullopt;
        char chunk[16384];
        const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace vm_test
