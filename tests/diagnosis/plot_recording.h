// One synthetic recording for the pictures over time: a mouse at 1,000 reports a second that
// stalls for 40 ms, switches to 125 a second, and a left click that bounces, each at a known
// time, so a plot can be checked for each where it is and for nothing elsewhere.
#pragma once

#include <cstdint>

#include "reference.h"

namespace diagnosis_test {

inline constexpr std::int64_t kStallFromUs = 1'000'000;  // no report after this one ...
inline constexpr std::int64_t kStallEndUs = 1'040'000;   // ... until this one: a 40 ms interval
inline constexpr std::int64_t kSwitchUs = 2'000'000;     // the last report at 1,000 a second
inline constexpr std::int64_t kEndUs = 4'000'000;        // the last report, at 125 a second
inline constexpr std::int64_t kPressUs = 3'000'000, kReleaseUs = 3'100'000;
inline constexpr std::int64_t kBounceUs = 3'110'000;     // the press 10 ms after the release
inline constexpr std::int64_t kBounceReleaseUs = 3'200'000;

inline Records plot_recording() {
    Records r;
    for (std::int64_t t = 0; t <= kSwitchUs; t += 1000)
        if (t <= kStallFromUs || t >= kStallEndUs) motion(r, t, 3, -2);
    for (std::int64_t t = kSwitchUs + 8000; t <= kEndUs; t += 8000) {
        for (const auto& [at, down] : {std::pair{kPressUs, true}, std::pair{kReleaseUs, false},
                                      std::pair{kBounceUs, true}, std::pair{kBounceReleaseUs, false}})
            if (at >= t - 8000 && at < t) button(r, at, BTN_LEFT, down);
        motion(r, t, 3, -2);
    }
    return r;
}

}  // namespace diagnosis_test
