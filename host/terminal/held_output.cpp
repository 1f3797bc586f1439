/*
 * Collects text in two strings, one per standard stream, until release writes and empties both.
 */
#include "host/terminal/held_output.h"

#include <unistd.h>

#include "host/terminal/output_writer.h"

namespace host::terminal {

std::string message_line(std::string_view reason) {
    std::string line = "mousetest: ";
    line += reason;
    line += '\n';
    return line;
}

void write_fd(int fd, std::string_view text, std::chrono::milliseconds wait) {
    // The deadline is fixed per call, so release, calling twice, may take twice its wait.
    write_all(fd, text, std::chrono::steady_clock::now() + wait);
}

void HeldOutput::release(std::chrono::milliseconds wait) {
    write_fd(STDERR_FILENO, stderr_, wait);
    write_fd(STDOUT_FILENO, stdout_, wait);
    stderr_.clear();
    stdout_.clear();
}

}  // namespace host::terminal
