// The terminal's answers about synchronized output (mode 2026) and whether frames are wrapped
// in it after each: one table for the test of the decision and the pty test of the frames.
#pragma once

#include <string>

namespace testing_support {

struct SynchronizedOutputAnswer {
    const char* name;
    int value;  // the DECRQM value answered for 2026; -1: no answer (the other modes were answered)
    bool wrapped;
};

// Set or reset is a mode the terminal knows; not recognised or permanently reset is not.
inline constexpr SynchronizedOutputAnswer kSynchronizedOutputAnswers[] = {
    {"answered set", 1, true},
    {"answered reset", 2, true},
    {"answered unknown", 0, false},
    {"answered permanently reset", 4, false},
    {"not answered (the other modes were)", -1, false},
};

// The answer as the terminal writes it (DECRPM), or nothing for no answer.
inline std::string synchronized_output_reply(const SynchronizedOutputAnswer& a) {
    return a.value < 0 ? std::string() : "\033[?2026;" + std::to_string(a.value) + "$y";
}

}  // namespace testing_support
