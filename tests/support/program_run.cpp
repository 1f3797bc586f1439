#include "support/program_run.h"

#include "app/run.h"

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
    return machine_.video().bytes()[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2)];
}

std::uint8_t ProgramRun::attr(int col, int row) const {
    return machine_.video().bytes()[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2 + 1)];
}

std::string ProgramRun::text(int col, int row, int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(ch(col + i, row)));
    return s;
}

std::string ProgramRun::screen() const {
    std::string s;
    for (int row = 1; row <= 25; ++row) s += text(1, row, 80) + "\n";
    return s;
}

std::vector<int> ProgramRun::mouse_calls() const {
    std::vector<int> calls;
    for (const auto& e : host_.trace())
        if (e.intno == 0x33) calls.push_back(e.in.ax);
    return calls;
}

}  // namespace testing_support
