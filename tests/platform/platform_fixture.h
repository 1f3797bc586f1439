// A headless machine attached to the platform, for calling console and driver routines directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/headless/headless_host.h"
#include "machine/machine.h"
#include "platform/dos.h"
#include "support/screen_text.h"

class PlatformTest : public ::testing::Test {
protected:
    // Attaching comes last, once the host watches the machine, so console and driver calls made by
    // a test body already reach machine_.
    PlatformTest() : machine_(host_.host()) {
        host_.watch(machine_);
        mousetest::attach(machine_);
    }
    // Detaching happens in the destructor body, while machine_ and host_ still exist; the members
    // are destroyed only after it.
    ~PlatformTest() override { mousetest::detach(); }

    std::uint8_t ch(int col, int row) const {
        return testing_support::cell_char(machine_.video().bytes(), col, row);
    }
    std::uint8_t attr(int col, int row) const {
        return testing_support::cell_attr(machine_.video().bytes(), col, row);
    }
    std::string text(int col, int row, int count) const {
        return testing_support::row_text(machine_.video().bytes(), col, row, count);
    }

    // Must stay declared before machine_, which is constructed from it.
    host::headless::HeadlessHost host_;
    machine::Machine machine_;
};
