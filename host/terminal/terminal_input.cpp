// Reading the terminal: chunks from its descriptor through the decoder to a sink, in order.
#include "host/terminal/terminal_input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/interrupted_retry.h"

namespace host::terminal {

namespace {

std::string keys_line(const std::vector<InputEvent>& events) {
    std::string line = "timeout: keys";
    for (const InputEvent& e : events) {
        if (const auto* k = std::get_if<Keystroke>(&e)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %04x", k->value);
            line += hex;
        }
    }
    return line;
}

}  // namespace

void TerminalInput::read(DecodedInputSink& sink, std::uint64_t now_us) {
    ready_ = false;
    quiet_until_us_ = now_us + kRecheckUs;
    if (!open_) return;
    char buf[kReadChunkBytes];
    bool got = false;
    if (!kept_.empty()) {
        const bool whole = kept_.size() == sizeof buf;
        const bool went_on = take(kept_, kept_us_, sink);
        kept_.clear();
        if (!went_on) return;
        got = true;
        // A terminal's read gives all it has: a short one emptied it.
        if (!whole) return;
    }
    for (int i = 0;; ++i) {
        if (i == kMaxChunksPerRead) {
            ready_ = true;  // more is waiting: the next read goes on
            break;
        }
        const ssize_t n = retry_interrupted([&] { return ::read(fd_, buf, sizeof buf); });
        if (n > 0) {
            if (!take(std::string_view(buf, static_cast<std::size_t>(n)), now_us, sink)) return;
            got = true;
            // A terminal's read gives all it has: a short one emptied it.
            if (static_cast<std::size_t>(n) < sizeof buf) break;
            continue;
        }
        if (n < 0 && not_ready(errno)) break;
        // End of file, or EIO from a hung-up terminal.
        open_ = false;
        closed_pending_ = true;
        break;
    }
    if (!got) {
        decoder_.expire(now_us, events_);
        if (log_ != nullptr && !events_.empty()) note(log_, keys_line(events_));
        hand_on(sink);
    }
}

TerminalInput::Waited TerminalInput::wait_in_read(int fd, WakeClock& clock) {
    kept_.resize(kReadChunkBytes);
    const ssize_t n = retry_interrupted([&] { return ::read(fd, kept_.data(), kept_.size()); });
    kept_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    ready_ = true;
    if (n > 0) {
        kept_us_ = clock.wake_us();  // the wake's read, which the machine takes too
        return Waited::kRead;
    }
    return n < 0 && not_ready(errno) ? Waited::kInterrupted : Waited::kEnded;
}

bool TerminalInput::take(std::string_view chunk, std::uint64_t now_us, DecodedInputSink& sink) {
    if (log_ != nullptr) note(log_, "input: " + DiagnosticLog::escaped(chunk));
    decoder_.feed(chunk, now_us, events_);
    return hand_on(sink);  // interrupted: the rest is not read
}

bool TerminalInput::hand_on(DecodedInputSink& sink) {
    bool interrupted = false;
    // Everything goes on as it was read: the driver keeps a quick press for a slow poll.
    for (const InputEvent& e : events_) {
        if (const auto* k = std::get_if<Keystroke>(&e)) {
            if (k->value == kCtrlC) {
                // What came after it is not the program's any more.
                interrupted = true;
                break;
            }
            if (k->value == kCtrlZ) sink.suspend();
            else sink.key(k->value);
        } else if (const auto* r = std::get_if<MouseReport>(&e)) {
            sink.mouse_report(*r);
        } else if (const auto* x = std::get_if<MouseExtra>(&e)) {
            sink.mouse_extra(*x);
        } else if (const auto* m = std::get_if<ModeReport>(&e)) {
            sink.mode_report(*m);
        } else {
            sink.device_attributes();
        }
    }
    events_.clear();
    if (interrupted) sink.interrupted();
    return !interrupted;
}

}  // namespace host::terminal
