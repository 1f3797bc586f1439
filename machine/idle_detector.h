// When the pump may wait: a program that polls in a loop and has come round to a call it
// already made since it last changed anything, with no input meanwhile, will only go round
// again, and waiting for input costs it nothing it could see.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace machine {

class IdleDetector {
public:
    // The most empty pumps before a wait, for a loop whose calls never repeat.
    static constexpr int kIdlePumps = 16;

    // A pump begins with the program's settings calls and cursor moves counted, and the video
    // memory's generation: a program that changed something since the last pump is not
    // polling in a loop. Says whether it changed.
    bool pump_begins(std::uint64_t program_changes, std::uint64_t video_generation) {
        const bool changed = program_changes != changes_seen_ || video_generation != generation_seen_;
        changes_seen_ = program_changes;
        generation_seen_ = video_generation;
        if (changed) active();
        return changed;
    }
    // The program got input, or is about to act (a key waits, a tick edge passed): not idle.
    void active() {
        calls_ = 0;
        idle_ = false;
    }
    // A pump found no input; call names the call that pumped (the service and its registers).
    // Whether it should wait: the program has made this call before with nothing found and
    // nothing changed in between, so its loop has gone round once with no effect (or it made
    // kIdlePumps calls that way). Once idle, every further empty pump waits, until input or a
    // change makes the program active again.
    bool empty_pump(std::uint32_t call) {
        if (idle_) return true;
        const auto made = calls_made_.begin();
        idle_ = std::find(made, made + calls_, call) != made + calls_ || calls_ + 1 == kIdlePumps;
        if (!idle_) calls_made_[static_cast<std::size_t>(calls_++)] = call;
        return idle_;
    }

private:
    std::array<std::uint32_t, kIdlePumps> calls_made_{};  // the empty pumps' calls since active
    int calls_ = 0;
    bool idle_ = false;
    std::uint64_t changes_seen_ = 0, generation_seen_ = 0;  // as they were at the last pump
};

}  // namespace machine
