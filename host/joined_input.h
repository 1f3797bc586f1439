// A keyboard joined with a mouse from another source (a Linux input device, a recording): the
// keys come from the keyboard's input, the mouse reports from the source, and one wait serves
// both. The terminal host joins its terminal this way, the tests their headless keyboard.
#pragma once

#include <cstdint>
#include <optional>

#include "host/pollable_source.h"
#include "machine/host.h"

namespace host {

// The keyboard side of a join: a host's input that can watch one more descriptor in its wait.
class KeyboardInput {
public:
    virtual ~KeyboardInput() = default;
    // Delivers the keys ready now, without blocking.
    virtual void read_keys(machine::InputSink& sink) = 0;
    // Waits as machine::Input::wait does, and also ends when also_fd (unless -1) is readable.
    virtual void wait_keys(std::optional<std::uint64_t> deadline_us, int also_fd) = 0;
    // Sleeps as machine::Input::sleep_until does (the keys that arrive meanwhile wait), and
    // also ends when also_fd (unless -1) is readable.
    virtual void sleep_keys(std::uint64_t deadline_us, int also_fd) = 0;
};

class JoinedInput final : public machine::Input {
public:
    // clock is the one the keyboard keeps: the source's reports are read at its time.
    JoinedInput(KeyboardInput& keyboard, PollableSource& mouse, machine::Clock& clock)
        : keyboard_(keyboard), mouse_(mouse), clock_(clock) {}

    // The keys first, then what the source has now.
    void read(machine::InputSink& sink) override;
    // The deadline brought forward to the source's own, and its descriptor watched with the keys.
    void wait(std::optional<std::uint64_t> deadline_us) override;
    // The keyboard's sleep. A device's reports still end it: its kernel buffer is small, and a
    // fast mouse would overflow it within a frame. A recording's due reports wait.
    void sleep_until(std::uint64_t deadline_us) override { keyboard_.sleep_keys(deadline_us, mouse_.fd()); }
    int mouse_buttons() override { return mouse_.mouse_buttons(); }

private:
    KeyboardInput& keyboard_;
    PollableSource& mouse_;
    machine::Clock& clock_;
};

}  // namespace host
