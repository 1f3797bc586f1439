/*
 * Runs the program's main routine on a headless machine and reads the results back from video
 * memory and the host's interrupt trace. Input has to be scripted before run is called, because
 * run returns only when the program has ended; until then status_ stays -1.
 */
#include "support/program_run.h"

#include "app/run.h"
#include "support/screen_text.h"

namespace testing_support {

ProgramRun::ProgramRun(host::headless::HeadlessHost::Options options)
    : host_(options), machine_(host_.host()) {
    host_.watch(machine_);
}

int ProgramRun::run() {
    status_ = app::run_mousetest(machine_);
    return status_;
}

std::uint8_t ProgramRun::ch(int col, int row) const {
    return cell_char(machine_.video().bytes(), col, row);
}

std::uint8_t ProgramRun::attr(int col, int row) const {
    return cell_attr(machine_.video().bytes(), col, row);
}

std::string ProgramRun::text(int col, int row, int count) const {
    return row_text(machine_.video().bytes(), col, row, count);
}

std::string ProgramRun::screen() const {
    return screen_text(machine_.video().bytes());
}

std::vector<int> ProgramRun::mouse_calls() const {
    return mouse_calls_in(host_);
}

void click(ProgramRun& run, std::uint64_t t_us, int col, int row, std::uint8_t buttons) {
    run.host().cell_at(t_us, col, row, buttons);
    // The release is a second event on the same cell with no buttons: a click at 3,000,000 is let
    // go at 3,050,000.
    run.host().cell_at(t_us + kPressUs, col, row, 0);
}

std::vector<int> mouse_calls_in(const host::headless::HeadlessHost& host) {
    std::vector<int> calls;
    for (const auto& e : host.trace())
        if (e.intno == 0x33) calls.push_back(e.in.ax);
    return calls;
}

}  // namespace testing_support
