#include "support/attached_machine.h"

#include "control/shared_state.h"
#include "platform/dos.h"

namespace testing_support {

AttachedMachine::AttachedMachine(host::headless::HeadlessHost::Options options)
    : host_(options), machine_(host_.host()) {
    host_.watch(machine_);
    // Our own write watch, in place of the host's: it keeps the order of writes as well.
    auto* mouse = &machine_.mouse();
    machine_.video().set_write_watch([this, mouse](int offset) {
        writes_.push_back(offset);
        if (mouse->drawn_cell() >= 0 && mouse->drawn_cell() == offset / 2)
            bracket_faults_.push_back(offset);
    });
    mousetest::attach(machine_);
    mousetest::ClearSharedState();
}

AttachedMachine::~AttachedMachine() {
    mousetest::detach();
}

std::uint8_t AttachedMachine::ch(int col, int row) const {
    return bytes()[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2)];
}

std::uint8_t AttachedMachine::attr(int col, int row) const {
    return bytes()[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2 + 1)];
}

std::string AttachedMachine::text(int col, int row, int count) const {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(ch(col + i, row)));
    return s;
}

std::vector<int> AttachedMachine::mouse_calls() const {
    std::vector<int> calls;
    for (const auto& e : host_.trace())
        if (e.intno == 0x33) calls.push_back(e.in.ax);
    return calls;
}

void AttachedMachine::clear_calls() {
    host_.clear_trace();
}

}  // namespace testing_support
