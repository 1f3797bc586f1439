// Event-device records built by hand, for the tests and benchmarks that write recordings or
// feed frames: a record at a time in microseconds, and the time read back.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <vector>

namespace testing_support {

using Records = std::vector<input_event>;

inline input_event ev(std::int64_t t_us, std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event e{};
    e.input_event_sec = t_us / 1'000'000;
    e.input_event_usec = t_us % 1'000'000;
    e.type = type;
    e.code = code;
    e.value = value;
    return e;
}

inline std::int64_t time_us(const input_event& e) {
    return static_cast<std::int64_t>(e.input_event_sec) * 1'000'000 + e.input_event_usec;
}

}  // namespace testing_support
