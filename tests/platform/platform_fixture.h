// A headless machine attached to the platform, for calling console and driver routines directly.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/headless/headless_host.h"
#include "machine/machine.h"
#include "platform/dos.h"

class PlatformTest : public ::testing::Test {
protected:
    PlatformTest() : machine_(host_.host()) {
        host_.watch(machine_);
        mousetest::attach(machine_);
    }
    ~PlatformTest() override { mousetest::detach(); }

    std::uint8_t ch(int col, int row) const { return byte(col, row, 0); }
    std::uint8_t attr(int col, int row) const { return byte(col, row, 1); }
    std::string text(int col, int row, int count) const {
        std::string s;
        for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(ch(col + i, row)));
        return s;
    }
    std::uint8_t byte(int col, int row, int which) const {
        return machine_.video().bytes()[static_cast<std::size_t>((row - 1) * 160 + (col - 1) * 2 + which)];
    }

    host::headless::HeadlessHost host_;
    machine::Machine machine_;
};
