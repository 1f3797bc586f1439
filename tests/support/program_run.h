// Runs the whole program on the headless host: a test scripts the input, runs main to its
// end and reads the exit status, what it printed, the screen and the interrupt trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "machine/machine.h"

namespace testing_support {

constexpr std::uint64_t ms(std::uint64_t v) { return v * 1000; }
// The splash lasts 2.56 s; the main screen is up and polling soon after.
constexpr std::uint64_t kMainScreenUs = ms(3000);
// How long a scripted click holds its buttons down.
constexpr std::uint64_t kPressUs = ms(50);

class ProgramRun {
public:
    ProgramRun() : ProgramRun(host::headless::HeadlessHost::Options{}) {}
    explicit ProgramRun(host::headless::HeadlessHost::Options options);

    host::headless::HeadlessHost& host() { return host_; }
    machine::Machine& machine() { return machine_; }

    // Runs main to its end; returns the exit status.
    int run();
    int status() const { return status_; }

    // The screen as it stands: character and attribute of a 1-based cell.
    std::uint8_t ch(int col, int row) const;
    std::uint8_t attr(int col, int row) const;
    // The characters of a row from col, count cells long.
    std::string text(int col, int row, int count) const;
    // The whole screen as 25 lines of code-page bytes.
    std::string screen() const;

    // The INT 33h functions called, in order (AX of each call).
    std::vector<int> mouse_calls() const;

private:
    host::headless::HeadlessHost host_;
    machine::Machine machine_;
    int status_ = -1;
};

// A press of buttons on a cell at t_us and their release kPressUs later.
void click(ProgramRun& run, std::uint64_t t_us, int col, int row, std::uint8_t buttons = 1);

// The INT 33h functions a host's trace holds (AX of each call), in order.
std::vector<int> mouse_calls_in(const host::headless::HeadlessHost& host);

}  // namespace testing_support
