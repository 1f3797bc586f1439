// The machine's input as the live view needs it: while a picture of the figures waits for its
// time, the reports that arrive meanwhile could not be shown sooner, so a source that stamps its
// own reports (a device, a replay) is read in one batch when the picture is due rather than a
// report at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/host.h"

namespace diagnosis_view {

// How the source's reports get their time stamps, and so whether they may wait to be read.
enum class Stamps {
    kBySource,  // a device's kernel stamps, a replay's recorded times: reading late changes none
    kWhenRead,  // the terminal's: a report read late would carry a wrong time
};

class PacedInput final : public machine::Input {
public:
    PacedInput(machine::Input& input, Stamps stamps) : input_(input), stamps_(stamps) {}

    // When the next picture is due (Clock time), or none when none waits; by_us, the latest it
    // may be drawn. Reports stamped when read end a wait as they arrive, and the picture is drawn
    // at the first after due_us, so their wait need not end before by_us: a picture no longer
    // costs a wakeup of its own under a stream. Reports stamped by their source sleep to due_us.
    void picture_due_at(std::optional<std::uint64_t> due_us, std::optional<std::uint64_t> by_us = std::nullopt) {
        picture_due_us_ = due_us;
        picture_by_us_ = by_us;
    }
    // A time the view must wake at though no picture waits (a figure that changes with time
    // alone), kept as a plain deadline: the keys and the reports are read as they come.
    void wake_at(std::optional<std::uint64_t> at_us) { wake_us_ = at_us; }
    // True once after a wait or a sleep: only then can a picture's time have come without new
    // reports, so the view reads the clock no more often than that.
    bool take_waited() {
        const bool w = waited_;
        waited_ = false;
        return w;
    }

    void read(machine::InputSink& sink) override { input_.read(sink); }
    // With a picture waiting: reports stamped by their source are left until it is due (a
    // sleep, which a device's reports still end: its kernel buffer is small); reports stamped
    // when read are read as they arrive, the picture's time a deadline. Nothing waiting: the
    // machine's own wait, with no deadline of the view's.
    void wait(std::optional<std::uint64_t> deadline_us) override;
    void sleep_until(std::uint64_t deadline_us) override {
        waited_ = true;
        input_.sleep_until(deadline_us);
    }
    int mouse_buttons() override { return input_.mouse_buttons(); }

private:
    machine::Input& input_;
    Stamps stamps_;
    std::optional<std::uint64_t> picture_due_us_, picture_by_us_, wake_us_;
    bool waited_ = false;
};

}  // namespace diagnosis_view
