// What the diagnosis takes of each report, told as it goes to one observer (the plots over
// time), so that every mark on a plot comes from the diagnosis's own rules: its intervals and
// bursts, its busy intervals, its chatter and suspect gaps, its reversals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace diagnosis {

// One report the diagnosis took (not one a loss cut short). Times are the diagnosis's: from its
// first event.
struct TakenReport {
    std::int64_t t_us = 0;
    bool motion = false;
    std::int64_t dx = 0, dy = 0;              // the report's counts
    std::optional<std::int64_t> interval_us;  // the interval it ends, inside a burst
    bool busy = false;                        // that interval is one the polling rate is made of
    std::optional<std::int64_t> gap_from_us;  // a motion report after a pause: the last one before it
    std::int64_t wheel_detents = 0, hwheel_detents = 0;
};

enum class PressKind { kPress, kChatter };

class DiagnosisObserver {
public:
    virtual ~DiagnosisObserver() = default;
    virtual void report(const TakenReport& r) = 0;
    // A press (chatter when its gap since the release is under the threshold) or a release;
    // button indexes kButtonNames.
    virtual void button(std::size_t button, bool down, PressKind kind, std::int64_t t_us) = 0;
    // The press at press_us was suspect: told once the hold after it has lasted long enough.
    virtual void suspect(std::size_t button, std::int64_t press_us) = 0;
    // A step the other way inside a scroll run, at the time of that step.
    virtual void reversal(bool vertical, std::int64_t t_us) = 0;
    virtual void dropped(std::int64_t t_us) = 0;
};

}  // namespace diagnosis
