// A host without a real world, for tests and benchmarks: virtual time, input scripted by
// virtual time, the screen kept in memory, standard output captured.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/joined_input.h"
#include "machine/host.h"
#include "machine/machine.h"

namespace host::headless {

class HeadlessHost final : public machine::Clock,
                           public machine::Input,
                           public machine::Display,
                           public KeyboardInput {
public:
    struct Options {
        std::uint8_t video_mode = 3;   // 3 colour, 7 monochrome, anything else no text mode
        int mouse_buttons = 3;         // 0: no mouse
        std::uint64_t time_of_day_at_start_us = 12ULL * 3600 * 1'000'000;  // noon
        std::uint64_t step_us = 10;    // virtual time that passes on every read of the input
        // Virtual time after which the input is closed, so a run always ends.
        std::uint64_t stop_at_us = 60ULL * 1'000'000;
    };

    HeadlessHost() : HeadlessHost(Options{}) {}
    explicit HeadlessHost(Options options) : options_(options) {}

    machine::Host host() { return machine::Host{*this, *this, *this}; }

    // Scripted input, at virtual times in microseconds since the start.
    void key_at(std::uint64_t t_us, std::uint16_t keystroke);
    // Characters typed one after another, step_between_us apart, with US scan codes.
    void type_at(std::uint64_t t_us, std::string_view text, std::uint64_t step_between_us = 20'000);
    void pointer_at(std::uint64_t t_us, int pixel_x, int pixel_y, std::uint8_t buttons);
    // The pointer on a text cell (1-based), as a terminal reports it.
    void cell_at(std::uint64_t t_us, int col, int row, std::uint8_t buttons);
    void mickeys_at(std::uint64_t t_us, int dx, int dy, std::uint8_t buttons);
    // Runs a probe from inside the pump, at its virtual time, to look at the machine.
    void call_at(std::uint64_t t_us, std::function<void()> probe);
    void close_at(std::uint64_t t_us);

    // Records every interrupt call, and every program write into the cell under the visible
    // mouse cursor (a missing Hide/Show bracket).
    void watch(machine::Machine& m);

    struct TraceEntry {
        int intno;
        machine::Registers in, out;
        std::uint64_t t_us;
    };
    struct BracketFault {
        int offset;
        std::uint64_t t_us;
    };
    const std::vector<TraceEntry>& trace() const { return trace_; }
    void clear_trace() { trace_.clear(); }
    const std::vector<BracketFault>& bracket_faults() const { return bracket_faults_; }
    const std::string& stdout_text() const { return stdout_; }
    int frames_presented() const { return frames_; }
    // True when the run was ended by stop_at_us rather than by the program.
    bool stopped_by_time_limit() const { return stopped_; }
    // Scripted events not yet delivered.
    std::size_t pending_events() const { return events_.size() - next_; }
    // Every wait of the machine: when it began and its deadline (none: until input).
    struct WaitCall {
        std::uint64_t t_us;
        std::optional<std::uint64_t> deadline_us;
        bool input_wakes = true;  // false for a sleep that leaves input for later
    };
    const std::vector<WaitCall>& waits() const { return waits_; }
    void clear_waits() { waits_.clear(); }

    // Clock
    std::uint64_t now_us() override { return now_; }
    std::uint64_t time_of_day_at_origin_us() override { return options_.time_of_day_at_start_us; }
    // Input
    void read(machine::InputSink& sink) override;
    // Virtual time moves on to the deadline or the next scripted event, whichever is first;
    // without a deadline, to the next scripted event, or to the end of the run.
    void wait(std::optional<std::uint64_t> deadline_us) override;
    int mouse_buttons() override { return options_.mouse_buttons; }
    // As the keyboard of a joined input: the scripted input, and a wait that a readable
    // also_fd ends at once, with no time passing (in virtual time nothing else can make it so).
    void read_keys(machine::InputSink& sink) override { read(sink); }
    void wait_keys(std::optional<std::uint64_t> deadline_us, int also_fd) override;
    // Virtual time moves on to the deadline; the input due meanwhile waits for the next read.
    void sleep_until(std::uint64_t deadline_us) override;
    void sleep_keys(std::uint64_t deadline_us, int also_fd) override;
    // Display
    std::uint8_t video_mode() override { return options_.video_mode; }
    void present(const machine::Frame& frame) override;
    void write_stdout(std::string_view text) override { stdout_.append(text); }

    // Keystroke of a character as a US keyboard gives it (scan x 256 + character).
    static std::uint16_t keystroke_of(char c);

private:
    struct Event {
        enum Kind { kKey, kPointer, kMickeys, kProbe, kClose } kind;
        std::uint64_t t_us;
        int a = 0, b = 0;
        std::uint8_t buttons = 0;
        std::function<void()> probe;
    };
    void add(Event e);

    Options options_;
    std::uint64_t now_ = 0;
    std::vector<Event> events_;  // sorted by time, stable
    machine::PointerMotion pointer_;  // the scripted pointer's mickeys
    std::size_t next_ = 0;
    bool closed_ = false, stopped_ = false;
    std::string stdout_;
    int frames_ = 0;
    std::vector<TraceEntry> trace_;
    std::vector<BracketFault> bracket_faults_;
    std::vector<WaitCall> waits_;
};

}  // namespace host::headless
