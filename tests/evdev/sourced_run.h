// Runs the whole program on the headless host with the mouse taken from a source of this
// folder, in virtual time: the keyboard stays scripted, the mouse comes from the source, read
// when its descriptor is readable or its deadline has come. The terminal host's own joining of
// its keyboard with a source is tested on a real terminal in tests/terminal.
#pragma once

#include <poll.h>

#include <algorithm>

#include "app/run.h"
#include "host/headless/headless_host.h"
#include "host/pollable_source.h"
#include "machine/machine.h"
#include "support/screen_text.h"

namespace evdev_test {

class SourcedInput final : public machine::Input {
public:
    SourcedInput(host::headless::HeadlessHost& keys, host::PollableSource& mouse)
        : keys_(keys), mouse_(mouse) {}

    void read(machine::InputSink& sink) override {
        keys_.read(sink);
        mouse_.read_ready(sink, keys_.now_us());
    }
    void wait(std::optional<std::uint64_t> deadline_us) override {
        if (readable()) return;
        if (const auto due = mouse_.deadline_us()) deadline_us = std::min(deadline_us.value_or(*due), *due);
        keys_.wait(deadline_us);
    }
    int mouse_buttons() override { return mouse_.mouse_buttons(); }

private:
    bool readable() const {
        if (mouse_.fd() < 0) return false;
        pollfd p{mouse_.fd(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

    host::headless::HeadlessHost& keys_;
    host::PollableSource& mouse_;
};

struct SourcedRun {
    explicit SourcedRun(host::PollableSource& mouse)
        : input(host, mouse), machine(machine::Host{host, input, host}) {
        host.watch(machine);
    }
    int run() { return app::run_mousetest(machine); }
    std::string text(int col, int row, int count) const {
        return testing_support::row_text(machine.video().bytes(), col, row, count);
    }

    host::headless::HeadlessHost host;
    SourcedInput input;
    machine::Machine machine;
};

}  // namespace evdev_test
