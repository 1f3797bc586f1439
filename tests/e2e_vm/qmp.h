// QEMU's machine protocol (QMP) on a Unix socket: the guest's mouse and keyboard driven with
// input-send-event and send-key, and a screendump of its display.
#pragma once

#include <optional>
#include <string>

#include "unix_stream.h"

namespace vm_test {

class Qmp {
public:
    // Connects, reads the greeting and leaves capabilities negotiation; nothing when QEMU did
    // not answer by the deadline.
    static std::optional<Qmp> connect(const std::string& socket_path, Clock::time_point deadline);

    // Each returns "" when QEMU answered "return", else its answer or why none came; answer,
    // when given, gets the line of the return.
    std::string execute(const std::string& command_json, std::string* answer = nullptr);
    // A command of the human monitor ("info mice", "mouse_set 1"); output gets what it printed,
    // as QMP quotes it.
    std::string human(const std::string& command, std::string& output);
    // Relative motion in mickeys, one input event with a sync after it: one report.
    std::string move(int dx, int dy);
    // Absolute position, 0 to 32767 on each axis.
    std::string point_at(int x, int y);
    // button: "left", "middle" or "right".
    std::string button(const char* button, bool down);
    // A key pressed and released, by its QEMU key code ("q", "spc").
    std::string key(const char* qcode);
    std::string screendump(const std::string& png_path);

private:
    explicit Qmp(UnixStream stream) : stream_(std::move(stream)) {}

    UnixStream stream_;
};

}  // namespace vm_test
