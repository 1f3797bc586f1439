/*
 * Ties a headless machine to the program's shared state for as long as the object lives: the
 * constructor attaches the machine and then clears the globals, and the destructor detaches it.
 * Program writes reach the two lists through the video write watch, while screen text and mouse
 * calls are read on demand.
 */
#include "support/attached_machine.h"

#include "control/shared_state.h"
#include "platform/dos.h"
#include "support/program_run.h"
#include "support/screen_text.h"

namespace testing_support {

AttachedMachine::AttachedMachine(host::headless::HeadlessHost::Options options)
    : host_(options), machine_(host_.host()) {
    host_.watch(machine_);
    // Our own write watch, in place of the host's: it keeps the order of writes as well.
    auto* mouse = &machine_.mouse();
    // Set after host_.watch so that this watch is the one in force. A cell takes two bytes, so
    // offsets 160 and 161 both fall in cell 80. A negative drawn_cell matches nothing.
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
    return cell_char(bytes(), col, row);
}

std::uint8_t AttachedMachine::attr(int col, int row) const {
    return cell_attr(bytes(), col, row);
}

std::string AttachedMachine::text(int col, int row, int count) const {
    return row_text(bytes(), col, row, count);
}

std::vector<int> AttachedMachine::mouse_calls() const {
    return mouse_calls_in(host_);
}

void AttachedMachine::clear_calls() {
    host_.clear_trace();
}

}  // namespace testing_support
