// What must not be drawn over by the alternate screen: the program's standard output and the
// host's own messages, held while the terminal is taken and written after it is given back.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace host::terminal {

// A message of the host as it is written on standard error: "mousetest: " and a line.
std::string message_line(std::string_view reason);

// Writes text to fd whole, waiting up to wait for a terminal that takes nothing now.
void write_fd(int fd, std::string_view text, std::chrono::milliseconds wait);

class HeldOutput {
public:
    void add_stdout(std::string_view text) { stdout_.append(text); }
    void say(std::string_view reason) { stderr_ += message_line(reason); }
    // Writes the messages, then the program's output, each waiting up to wait; holds nothing after.
    void release(std::chrono::milliseconds wait);

private:
    std::string stdout_;
    std::string stderr_;
};

}  // namespace host::terminal
