// A headless machine attached to the program with every global cleared, for tests that call
// the program's routines one at a time instead of running main.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "machine/machine.h"

namespace testing_support {

class AttachedMachine {
public:
    AttachedMachine() : AttachedMachine(host::headless::HeadlessHost::Options{}) {}
    explicit AttachedMachine(host::headless::HeadlessHost::Options options);
    ~AttachedMachine();
    AttachedMachine(const AttachedMachine&) = delete;
    AttachedMachine& operator=(const AttachedMachine&) = delete;

    host::headless::HeadlessHost& host() { return host_; }
    machine::Machine& machine() { return machine_; }

    // The screen as it stands: character and attribute of a 1-based cell, a row's text.
    std::uint8_t ch(int col, int row) const;
    std::uint8_t attr(int col, int row) const;
    std::string text(int col, int row, int count) const;
    const machine::VideoMemory::Bytes& bytes() const { return machine_.video().bytes(); }

    // Byte offsets of every program write into video memory, in order.
    const std::vector<int>& writes() const { return writes_; }
    void clear_writes() { writes_.clear(); }
    // Program writes into the cell under the visible mouse cursor (missing brackets).
    const std::vector<int>& bracket_faults() const { return bracket_faults_; }
    // The INT 33h functions called (AX of each call), in order; clear_calls forgets them.
    std::vector<int> mouse_calls() const;
    void clear_calls();

private:
    host::headless::HeadlessHost host_;
    machine::Machine machine_;
    std::vector<int> writes_;
    std::vector<int> bracket_faults_;
};

}  // namespace testing_support
