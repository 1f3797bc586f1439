// The guest's control shell on its serial console: one command a line, each answered with
// its output and a line "@@done STATUS" (see guest_init.sh).
#pragma once

#include <chrono>
#include <string>

#include "unix_stream.h"

namespace vm_test {

struct Answer {
    bool answered = false;  // false: no answer in time, and the shell is no longer used
    int status = -1;
    std::string output;
};

class GuestShell {
public:
    explicit GuestShell(UnixStream serial) : serial_(std::move(serial)) {}

    // Waits for the guest's init to say it reads commands.
    bool wait_ready(Clock::time_point deadline);
    Answer run(const std::string& command,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    UnixStream serial_;
    bool lost_ = false;  // an answer did not come: what follows could be its late end
};

}  // namespace vm_test
