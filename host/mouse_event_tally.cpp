/*
 * Tallies wheel movement, extra button presses and lost-report markers from the event stream, then
 * words the totals for the end of a run. Each report only adds to the counters; exit_lines reads
 * them without resetting, so it can be called at any point and repeated. Button counts and their
 * names share one index, the distance of the key code from BTN_SIDE.
 */
#include "host/mouse_event_tally.h"

#include <linux/input.h>

namespace host {

namespace {

// The order must follow the key codes from BTN_SIDE to BTN_TASK, because exit_lines pairs these
// names with presses_ by index.
constexpr std::array<const char*, 5> kExtraNames = {"side", "extra", "forward", "back", "task"};

std::string count_of(std::uint64_t n, const char* one, const char* many) {
    std::string text = std::to_string(n);
    return text.append(" ").append(n == 1 ? one : many);
}

void add_magnitude(std::int32_t value, std::uint64_t& positive, std::uint64_t& negative) {
    // Widened before negating: the lowest 32-bit value has no positive counterpart in 32 bits, but
    // gives 2147483648 here.
    const auto magnitude = static_cast<std::uint64_t>(value < 0 ? -static_cast<std::int64_t>(value)
                                                                : static_cast<std::int64_t>(value));
    (value > 0 ? positive : negative) += magnitude;
}

}  // namespace

void MouseEventTally::device_report(std::span<const input_event> events) {
    for (const input_event& ev : events) {
        if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
            ++dropped_;
        } else if (ev.type == EV_REL && ev.code == REL_WHEEL && ev.value != 0) {
            add_magnitude(ev.value, wheel_up_, wheel_down_);  // positive: away from the user
        } else if (ev.type == EV_REL && ev.code == REL_HWHEEL && ev.value != 0) {
            // Value 1 is a press; releases (0) and repeats (2) are not counted.
            add_magnitude(ev.value, wheel_right_, wheel_left_);
        } else if (ev.type == EV_KEY && ev.value == 1 && ev.code >= BTN_SIDE &&
                   ev.code <= BTN_TASK) {
            ++presses_[ev.code - BTN_SIDE];
        }
    }
}

std::vector<std::string> MouseEventTally::exit_lines() const {
    std::vector<std::string> lines;
    if (dropped_ > 0)
        lines.push_back("mousetest: the kernel dropped reports " +
                        count_of(dropped_, "time", "times") + ": the reader fell behind");
    std::string wheel;
    auto add_wheel = [&wheel](std::uint64_t n, const char* direction) {
        if (n == 0) return;
        // Each piece brings its own leading space, so "wheel" can be put straight in front: "wheel
        // 3 up 1 down".
        wheel.append(" ").append(std::to_string(n)).append(" ").append(direction);
    };
    add_wheel(wheel_up_, "up");
    add_wheel(wheel_down_, "down");
    add_wheel(wheel_left_, "left");
    add_wheel(wheel_right_, "right");
    std::vector<std::string> parts;
    if (!wheel.empty()) parts.push_back("wheel" + wheel);
    for (std::size_t i = 0; i < presses_.size(); ++i) {
        if (presses_[i] > 0)
            parts.push_back(std::string(kExtraNames[i]) + " button " +
                            count_of(presses_[i], "press", "presses"));
    }
    if (!parts.empty()) {
        std::string line = "mousetest: also seen: ";
        // Joins the parts with commas, for example "mousetest: also seen: wheel 3 up, side button
        // 1 press".
        for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? ", " : "") + parts[i];
        lines.push_back(line);
    }
    return lines;
}

}  // namespace host
