// Reads the event lines of an evemu recording ("E: 1329846856.201613 0002 0001 -1": seconds and
// microseconds, type and code in hex, value in decimal) as input_event records, with times made
// relative to the first event, as --record writes them. Other lines (the device description,
// comments) are skipped; a malformed event line is an error.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace diagnosis_test {

inline std::vector<input_event> read_evemu(std::istream& in) {
    std::vector<input_event> out;
    std::string line;
    bool have_first = false;
    std::int64_t first_us = 0;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.rfind("E: ", 0) != 0) continue;
        std::istringstream fields(line.substr(3));
        std::string time, type, code;
        long long value = 0;
        if (!(fields >> time >> type >> code >> value) || time.find('.') == std::string::npos)
            throw std::runtime_error("line " + std::to_string(n) + " is not an event: " + line);
        const std::string sec = time.substr(0, time.find('.'));
        std::string usec = time.substr(time.find('.') + 1);
        usec.resize(6, '0');
        const std::int64_t t_us = std::stoll(sec) * 1'000'000 + std::stoll(usec);
        if (!have_first) {
            have_first = true;
            first_us = t_us;
        }
        const std::int64_t rel_us = t_us - first_us;
        input_event ev{};
        ev.input_event_sec = rel_us / 1'000'000;
        ev.input_event_usec = rel_us % 1'000'000;
        ev.type = static_cast<std::uint16_t>(std::stoul(type, nullptr, 16));
        ev.code = static_cast<std::uint16_t>(std::stoul(code, nullptr, 16));
        ev.value = static_cast<std::int32_t>(value);
        out.push_back(ev);
    }
    return out;
}

}  // namespace diagnosis_test
