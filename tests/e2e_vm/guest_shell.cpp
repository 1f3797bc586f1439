/*
 * Runs guest commands by sending a line and reading the serial stream up to the end marker, then
 * the status; after one missing answer, each later run returns unanswered without sending.
 */
#include "guest_shell.h"

#include <cstdlib>

namespace vm_test {

bool GuestShell::wait_ready(Clock::time_point deadline) {
    return serial_.read_until("@@ready\n", deadline).has_value();
}

Answer GuestShell::run(const std::string& command, std::chrono::milliseconds timeout) {
    Answer a;
    if (lost_ || !serial_.write_all(command + "\n")) return a;
    const auto deadline = Clock::now() + timeout;
    const auto output = serial_.read_until("@@done ", deadline);
    const auto status = output ? serial_.read_until("\n", deadline) : std::nullopt;
    if (!status) {
        lost_ = true;
        return a;
    }
    a.answered = true;
    // Drops the 7 bytes of "@@done ", which read_until includes.
    a.output = output->substr(0, output->size() - 7);
    a.status = std::atoi(status->c_str());
    return a;
}

}  // namespace vm_test
