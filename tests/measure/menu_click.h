// Helpers for the scenario tests of the measuring entries: a click on a menu box and a look
// at the screen at a virtual time while a test is running.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "support/program_run.h"

namespace measure_tests {

// Presses the left button (with extra buttons if given) on a cell and releases it 50 ms later.
inline void click_at(testing_support::ProgramRun& run, std::uint64_t t_us, int col, int row,
                     std::uint8_t buttons = 1) {
    run.host().cell_at(t_us, col, row, buttons);
    run.host().cell_at(t_us + testing_support::ms(50), col, row, 0);
}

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
