// Runs the whole program on the headless host with the mouse taken from a source of this
// folder, in virtual time: the headless keyboard joined with the source as the terminal host
// joins its own, so the keyboard stays scripted and the mouse comes from the source.
#pragma once

#include "app/run.h"
#include "host/headless/headless_host.h"
#include "host/joined_input.h"
#include "host/pollable_source.h"
#include "machine/machine.h"
#include "support/screen_text.h"

namespace evdev_test {

struct SourcedRun {
    explicit SourcedRun(host::PollableSource& mouse)
        : input(host, mouse, host), machine(machine::Host{host, input, host}) {
        host.watch(machine);
    }
    int run() { return app::run_mousetest(machine); }
    std::string text(int col, int row, int count) const {
        return testing_support::row_text(machine.video().bytes(), col, row, count);
    }

    host::headless::HeadlessHost host;
    host::JoinedInput input;
    machine::Machine machine;
};

}  // namespace evdev_test
