// Decodes the bytes a terminal sends into BIOS keystrokes, mouse reports and the terminal's
// answers to queries. Pure and incremental: bytes and the time they arrived go in, events
// come out; it reads no clock and no descriptor, and keeps its state in the object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace host::terminal {

// A BIOS keystroke: scan code x 256 + character code (character 0 for keys without one).
struct Keystroke {
    std::uint16_t value;
    friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// A mouse report. Coordinates as the terminal sent them: 1-based cells, or pixels for
// SGR-pixel reports (not clamped to the window: they may be 0, negative or beyond it).
struct MouseReport {
    int x;
    int y;
    bool pixels;           // true for SGR-pixel (1016) reports
    std::uint8_t buttons;  // held after this report: bit 0 left, bit 1 right, bit 2 middle
    bool motion;           // the report is a movement (with or without buttons held)
    friend bool operator==(const MouseReport&, const MouseReport&) = default;
};

// A wheel step, or a press or release of one of buttons 8-11: none of them is one of the
// driver's three buttons. Coordinates as in MouseReport.
struct MouseExtra {
    int button;              // xterm's number: 4-7 the wheel up, down, left, right; 8-11
    bool pressed;            // a wheel step is always a press: no release is sent for it
    std::uint8_t modifiers;  // as the report gave them: 4 Shift, 8 Meta, 16 Ctrl
    int x;
    int y;
    bool pixels;
    friend bool operator==(const MouseExtra&, const MouseExtra&) = default;
};

// DECRQM answer: CSI ? mode ; value $ y (0 unknown, 1 set, 2 reset, 3/4 permanent).
struct ModeReport {
    int mode;
    int value;
    friend bool operator==(const ModeReport&, const ModeReport&) = default;
};

// Primary device attributes answer (CSI ? ... c): every query sent before it is answered.
struct DeviceAttributes {
    friend bool operator==(const DeviceAttributes&, const DeviceAttributes&) = default;
};

using InputEvent = std::variant<Keystroke, MouseReport, MouseExtra, ModeReport, DeviceAttributes>;

class InputDecoder {
public:
    // A lone ESC becomes the Escape key when the input is found empty this long after it; any
    // other incomplete sequence becomes the keys it would be when typed (ESC [ is Alt+[), and
    // an unterminated string is dropped. Bytes read later, however late, continue it.
    static constexpr std::uint64_t kEscTimeoutUs = 50'000;
    // While the terminal's answers to queries are awaited: an answer split by a pause on a slow
    // link must not become keys (a multiplexer waits as long).
    static constexpr std::uint64_t kAnswerEscTimeoutUs = 500'000;

    // The timeout from now on: kAnswerEscTimeoutUs while answers are awaited, else kEscTimeoutUs.
    void set_escape_timeout_us(std::uint64_t us) { timeout_us_ = us; }

    // SGR reports carry pixels rather than cells once SGR-pixel reporting (1016) is on.
    void set_pixel_reports(bool on) { pixel_reports_ = on; }

    // Decodes bytes read at now_us (monotonic); appends complete events to out and keeps an
    // incomplete sequence for the next call, joined to whatever bytes come next.
    void feed(std::string_view bytes, std::uint64_t now_us, std::vector<InputEvent>& out);
    // Called when a read found no bytes: what is pending since before the timeout is resolved.
    void expire(std::uint64_t now_us, std::vector<InputEvent>& out);
    // When expire() next has something to do, or nothing while nothing is pending.
    std::optional<std::uint64_t> deadline_us() const;

private:
    // What the bytes after the pending ones belong to.
    enum class Mode : std::uint8_t {
        kNormal,
        kString,        // inside an OSC or DCS string: skipped up to BEL or ST
        kSequenceTail,  // rest of an overlong control sequence: skipped up to its final byte
    };

    void decode_pending(std::vector<InputEvent>& out);
    std::size_t decode(std::string_view bytes, std::vector<InputEvent>& out);
    std::size_t decode_escape(std::string_view bytes, std::vector<InputEvent>& out);
    std::size_t decode_csi(std::string_view bytes, std::vector<InputEvent>& out);
    std::size_t decode_ss3(std::string_view bytes, std::vector<InputEvent>& out);
    std::size_t skip_string(std::string_view bytes);
    std::size_t skip_sequence_tail(std::string_view bytes);
    void csi(std::string_view body, char final_byte, std::vector<InputEvent>& out);
    void mouse(int cb, int x, int y, bool pixels, bool sgr_release, std::vector<InputEvent>& out);
    void mouse_extra(int cb, int x, int y, bool pixels, bool sgr_release,
                     std::vector<InputEvent>& out);
    void release_extras(int x, int y, bool pixels, std::vector<InputEvent>& out);

    std::string pending_;                 // bytes of an incomplete sequence
    std::uint64_t pending_since_us_ = 0;  // when the last byte came (monotonic us, caller's clock)
    std::uint8_t buttons_ = 0;            // buttons held, from the presses and releases so far
    std::uint8_t extra_buttons_ = 0;      // buttons 8-11 held: bit 0 is button 8
    bool pixel_reports_ = false;
    std::uint64_t timeout_us_ = kEscTimeoutUs;
    Mode mode_ = Mode::kNormal;
};

}  // namespace host::terminal
