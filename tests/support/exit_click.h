// A left click on the main screen's Exit entry through a pty, up to the program's way out.
#pragma once

#include <chrono>
#include <string>

#include "support/pty_process.h"

namespace testing_support {

// Moves the pointer onto Exit, presses once the main loop shows it there, and waits until the
// program has turned mouse reporting off and asked for DA1 on its way out. The release is the
// caller's to send. False when a step did not come.
inline bool press_exit_until_da1(PtyProcess& t) {
    using namespace std::chrono_literals;
    t.write("\033[<35;40;18M");
    if (!t.wait_for([&] { return t.screen().text(61, 13, 14).find("312") != std::string::npos; }, 10s)) return false;
    t.write("\033[<0;40;18M");
    return t.read_until("\033[?1006l\033[?1003l") && t.read_until("\033[c");
}

}  // namespace testing_support
