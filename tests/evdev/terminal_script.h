// The terminal's mouse as a scripted source: decoded reports, wheel steps and extra buttons
// delivered at their times through the terminal's own mouse source, so the driver gets what a
// terminal would give it and the observers the reports a terminal makes, stamped when read.
#pragma once

#include <cstdint>
#include <map>
#include <variant>

#include "host/pollable_source.h"
#include "host/terminal/terminal_mouse_source.h"

namespace evdev_test {

class ScriptedTerminalMouse final : public host::PollableSource {
public:
    using Event = std::variant<host::terminal::MouseReport, host::terminal::MouseExtra>;

    // Pixel reports with cells of 8 x 8 counted from 0: a report's x and y are the virtual
    // screen's pixels.
    ScriptedTerminalMouse() {
        mouse_.set_cell_size(8, 8);
        mouse_.set_first_pixel(0);
        mouse_.set_stamp_clock([this] { return static_cast<std::int64_t>(now_us_); });
    }

    void pointer_at(std::uint64_t t_us, int pixel_x, int pixel_y, std::uint8_t buttons, bool motion = true) {
        script_.emplace(t_us, host::terminal::MouseReport{pixel_x, pixel_y, true, buttons, motion});
    }
    void extra_at(std::uint64_t t_us, int button, bool pressed) {
        script_.emplace(t_us, host::terminal::MouseExtra{button, pressed, 0, 1, 1, true});
    }
    host::terminal::TerminalMouseSource& mouse() { return mouse_; }

    int fd() const override { return -1; }
    std::optional<std::uint64_t> deadline_us() const override {
        if (script_.empty()) return std::nullopt;
        return script_.begin()->first;
    }
    void read_ready(machine::InputSink& sink, std::uint64_t now_us) override {
        now_us_ = now_us;
        while (!script_.empty() && script_.begin()->first <= now_us) {
            const Event e = script_.begin()->second;
            script_.erase(script_.begin());
            if (const auto* r = std::get_if<host::terminal::MouseReport>(&e)) mouse_.deliver(*r, sink);
            else mouse_.deliver(std::get<host::terminal::MouseExtra>(e));
        }
    }
    int mouse_buttons() const override { return 3; }

private:
    host::terminal::TerminalMouseSource mouse_;
    std::multimap<std::uint64_t, Event> script_;
    std::uint64_t now_us_ = 0;
};

}  // namespace evdev_test
