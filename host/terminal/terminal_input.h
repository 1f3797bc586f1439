// The terminal's input: read from its descriptor a chunk at a time, decoded, and handed on in
// the order it came to a small sink; Ctrl+C ends what is handed on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/diagnostic_log.h"
#include "host/terminal/input_decoder.h"
#include "host/terminal/monotonic_clock.h"
#include "host/terminal/mouse_modes.h"
#include "machine/host.h"

namespace host::terminal {

// Where decoded input goes, one call per event in the order the terminal sent it.
class DecodedInputSink {
public:
    virtual ~DecodedInputSink() = default;
    virtual void key(std::uint16_t value) = 0;
    virtual void mouse_report(const MouseReport& report) = 0;
    virtual void mouse_extra(const MouseExtra& extra) = 0;
    virtual void mode_report(const ModeReport& report) = 0;
    virtual void device_attributes() = 0;
    // Ctrl+C was typed: nothing after it is handed on.
    virtual void interrupted() = 0;
    // Ctrl+Z was typed: the program is to stop as SIGTSTP stops it (the key is not handed on).
    virtual void suspend() {}
};

class TerminalInput {
public:
    // Ctrl+C as the keyboard gives it (scan code of C, character 3): the way out of every screen.
    static constexpr std::uint16_t kCtrlC = 0x2E03;
    // Ctrl+Z (scan code of Z, character 26): a stop, as the terminal's own suspend key is.
    static constexpr std::uint16_t kCtrlZ = 0x2C1A;
    // After a read emptied the terminal, reads within this time skip the next look unless a
    // wait saw input: a program polling in a loop would otherwise make a system call per pass.
    static constexpr std::uint64_t kRecheckUs = 250;
    static constexpr std::size_t kReadChunkBytes = 4096;
    static constexpr int kMaxChunksPerRead = 16;

    // log may be null.
    explicit TerminalInput(DiagnosticLog* log) : log_(log) {}

    // Starts reading fd (non-blocking).
    void open(int fd) {
        fd_ = fd;
        open_ = true;
    }
    bool is_open() const { return open_; }
    // The end of input, once, for the machine to be told.
    bool take_closed() {
        const bool closed = closed_pending_;
        closed_pending_ = false;
        return closed;
    }
    // A wait saw the descriptor readable.
    void mark_ready() { ready_ = true; }
    // The wait as one blocking read of fd (the same terminal, a blocking description): what it
    // reads is kept, stamped by clock when the read returned, and handed on first by the next
    // read. kInterrupted: a signal made the reader non-blocking; kEnded: the end of input or an
    // error, which the next read finds.
    enum class Waited { kRead, kInterrupted, kEnded };
    Waited wait_in_read(int fd, WakeClock& clock);
    bool has_kept() const { return !kept_.empty(); }
    // True when a read now should look at the descriptor: a wait saw input, the last look is
    // old enough, or an unfinished sequence waits for its timeout.
    bool worth_reading(std::uint64_t now_us) const {
        return ready_ || now_us >= quiet_until_us_ || decoder_.deadline_us().has_value();
    }
    std::optional<std::uint64_t> deadline_us() const { return decoder_.deadline_us(); }
    void set_pixel_reports(bool pixels) { decoder_.set_pixel_reports(pixels); }
    // The modes chosen: the reports' coordinates in pixels or in cells.
    void apply(const TerminalModes& modes) { set_pixel_reports(modes.mouse.pixels); }
    // While answers to queries are awaited an unfinished sequence waits longer before it is keys.
    void awaiting_answers(bool awaiting) {
        decoder_.set_escape_timeout_us(awaiting ? InputDecoder::kAnswerEscTimeoutUs : InputDecoder::kEscTimeoutUs);
    }
    InputDecoder& decoder() { return decoder_; }
    DiagnosticLog* log() const { return log_; }

    // Reads what the terminal has (up to kMaxChunksPerRead chunks) and hands each chunk's
    // events to sink before the next is read; with nothing read, an unfinished sequence whose
    // timeout has passed becomes keys. Ctrl+C ends the read: nothing after it is handed on.
    void read(DecodedInputSink& sink, std::uint64_t now_us);

private:
    // Decodes a chunk read at now_us and hands its events on; false when Ctrl+C ended it.
    bool take(std::string_view chunk, std::uint64_t now_us, DecodedInputSink& sink);
    // False when Ctrl+C ended it.
    bool hand_on(DecodedInputSink& sink);

    DiagnosticLog* log_;
    InputDecoder decoder_;
    std::vector<InputEvent> events_;  // decoded from one chunk, handed on before the next
    int fd_ = -1;
    bool open_ = false;                // the descriptor is read
    bool closed_pending_ = false;      // end of input not yet taken
    std::uint64_t quiet_until_us_ = 0;  // the terminal had nothing at the last look
    bool ready_ = false;               // the last wait saw the descriptor readable
    std::string kept_;                 // what a wait read, not yet handed on
    std::uint64_t kept_us_ = 0;        // when it was read
};

}  // namespace host::terminal
