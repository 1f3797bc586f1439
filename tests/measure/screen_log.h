// A look at the screen at virtual times while a measuring entry is running.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "support/program_run.h"

namespace measure_tests {

// Records the text of a row from col, count cells long, at each of the times given.
class ScreenLog {
public:
    void watch(testing_support::ProgramRun& run, std::uint64_t t_us, int col, int row, int count) {
        run.host().call_at(
            t_us, [this, &run, t_us, col, row, count] { seen_[t_us] = run.text(col, row, count); });
    }
    const std::string& at(std::uint64_t t_us) const { return seen_.at(t_us); }
    const std::map<std::uint64_t, std::string>& all() const { return seen_; }

private:
    std::map<std::uint64_t, std::string> seen_;
};

}  // namespace measure_tests
