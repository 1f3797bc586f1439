// When the pump may wait: a program that polls in a loop and finds nothing, pump after pump,
// is idle, and waiting for input costs it nothing it could see.
#pragma once

#include <cstdint>

namespace machine {

class IdleDetector {
public:
    static constexpr int kIdlePumps = 16;  // empty pumps before an idle wait

    // A pump begins with the program's settings calls and cursor moves counted, and the video
    // memory's generation: a program that changed something since the last pump is not
    // polling in a loop. Says whether it changed.
    bool pump_begins(std::uint64_t program_changes, std::uint64_t video_generation) {
        const bool changed = program_changes != changes_seen_ || video_generation != generation_seen_;
        changes_seen_ = program_changes;
        generation_seen_ = video_generation;
        if (changed) empty_pumps_ = 0;
        return changed;
    }
    // The program got input, or is about to act (a key waits, a tick edge passed): not idle.
    void active() { empty_pumps_ = 0; }
    // A pump found no input: whether it should wait. Once idle, every further empty pump waits,
    // until input or a change makes the program active again.
    bool empty_pump() {
        if (empty_pumps_ < kIdlePumps) ++empty_pumps_;
        return empty_pumps_ == kIdlePumps;
    }

private:
    int empty_pumps_ = 0;
    std::uint64_t changes_seen_ = 0, generation_seen_ = 0;  // as they were at the last pump
};

}  // namespace machine
