// Non-blocking terminal output: one writev of the backlog when the terminal can take it,
// whole frames dropped (never a frame cut mid-sequence) when it lags too far behind.
#include "host/terminal/output_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "host/interrupted_retry.h"

namespace host::terminal {

// Returns how many bytes went out, fewer than given when the deadline passed, the wait failed or
// the write did. The deadline is checked only after a write finds the descriptor full, so one
// write is tried even when give_up is already past.
std::size_t write_all(int fd, std::string_view bytes, Deadline give_up) {
    const std::size_t size = bytes.size();
    while (!bytes.empty()) {
        const ssize_t n = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && not_ready(errno)) {
            if (std::chrono::steady_clock::now() >= give_up) break;
            if (WaitSet{.room = fd}.wait(give_up).failed) break;
        } else {
            break;
        }
    }
    return size - bytes.size();
}

bool OutputWriter::send(std::string_view bytes, bool frame) {
    if (bytes.empty()) return true;
    if (units_.empty()) {
        // The usual case: the terminal takes all of it at once, with no copy.
        const ssize_t n = retry_interrupted([&] { return ::write(fd_, bytes.data(), bytes.size()); });
        if (n < 0 && !not_ready(errno)) return false;
        const std::size_t written = n > 0 ? static_cast<std::size_t>(n) : 0;
        if (written == bytes.size()) return true;
        // The whole text is kept, with front_written_ marking what already went, and bytes_ counts
        // only the rest: 100 bytes with 30 taken leave 70.
        units_.push_back({std::string(bytes), frame});
        front_written_ = written;  // begun: it goes on whole, never dropped
        bytes_ = bytes.size() - written;
        return true;
    }
    // With a backlog, new bytes must queue behind it: written directly, they could land in the
    // middle of a unit already begun.
    units_.push_back({std::string(bytes), frame});
    bytes_ += bytes.size();
    if (!flush()) return false;
    if (bytes_ <= kBacklogLimitBytes) return true;
    drop_frames();
    return false;
}

bool OutputWriter::flush() {
    while (!units_.empty()) {
        iovec iov[64];
        int count = 0;
        for (auto it = units_.begin(); it != units_.end() && count < 64; ++it, ++count) {
            const std::size_t skip = count == 0 ? front_written_ : 0;
            iov[count].iov_base = it->bytes.data() + skip;
            iov[count].iov_len = it->bytes.size() - skip;
        }
        const ssize_t n = retry_interrupted([&] { return ::writev(fd_, iov, count); });
        if (n < 0 && not_ready(errno)) return true;
        if (n < 0) {
            // The terminal refuses output: nothing queued will reach it as it was meant to.
            clear();
            return false;
        }
        std::size_t done = static_cast<std::size_t>(n);
        const std::size_t done_all = done;
        std::size_t offered = 0;
        for (int i = 0; i < count; ++i) offered += iov[i].iov_len;
        bytes_ -= done;
        // Spreads the bytes taken over the units. With units of 10 and 20 bytes and front_written_
        // at 4, 26 are offered; if 15 are taken, 6 finish the first unit and 9 become
        // front_written_ of the second, with bytes_ at 11.
        while (done > 0) {
            const std::size_t left = units_.front().bytes.size() - front_written_;
            if (done < left) {
                front_written_ += done;
                break;
            }
            done -= left;
            units_.pop_front();
            front_written_ = 0;
        }
        // When the whole batch was taken, more may fit, so the loop goes round for units past the
        // 64 offered.
        if (done_all < offered) return true;  // the terminal is full
    }
    return true;
}

// Rebuilds the queue without its frames, except a first one partly written, whose remainder must
// still go out to finish its sequence. Units that are not frames stay, in order, so the backlog
// may remain above the limit.
void OutputWriter::drop_frames() {
    std::deque<Unit> kept;
    std::size_t kept_bytes = 0;
    std::size_t kept_written = 0;
    for (std::size_t i = 0; i < units_.size(); ++i) {
        const bool begun = i == 0 && front_written_ > 0;
        if (units_[i].frame && !begun) continue;
        if (begun) kept_written = front_written_;
        kept_bytes += units_[i].bytes.size() - (begun ? front_written_ : 0);
        kept.push_back(std::move(units_[i]));
    }
    units_ = std::move(kept);
    front_written_ = kept_written;
    bytes_ = kept_bytes;
}

void OutputWriter::clear() {
    units_.clear();
    front_written_ = 0;
    bytes_ = 0;
}

bool OutputWriter::drain(Deadline give_up) {
    while (!units_.empty()) {
        const std::string_view left = std::string_view(units_.front().bytes).substr(front_written_);
        const std::size_t n = write_all(fd_, left, give_up);
        bytes_ -= n;
        // The offset is kept on a shortfall, so a later flush() or drain() resumes at the right
        // byte.
        if (n < left.size()) {
            front_written_ += n;
            return false;
        }
        units_.pop_front();
        front_written_ = 0;
    }
    return true;
}

}  // namespace host::terminal
