// Reads the terminal's description from the terminfo database (ncurses): the control
// strings the host needs, expanded once, and the colour count and default size.
#pragma once

#include <optional>

#include "host/terminal/terminal_strings.h"

namespace host::terminal {

struct TerminfoEntry {
    TerminalStrings strings;  // cup empty when the terminal cannot position the cursor
    int colours = -1;
    int cols = 0, lines = 0;
};

// The entry for TERM, or nothing when terminfo does not know the terminal. fd is the
// terminal's descriptor; nothing is written to it.
std::optional<TerminfoEntry> load_terminfo(int fd);

}  // namespace host::terminal
