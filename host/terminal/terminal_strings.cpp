// The plain ANSI strings, for tests and as a model of what terminfo gives.
#include "host/terminal/terminal_strings.h"

namespace host::terminal {

TerminalStrings TerminalStrings::ansi() {
    TerminalStrings s;
    s.sgr0 = "\033[m";
    s.clear = "\033[H\033[2J";
    s.civis = "\033[?25l";
    s.cnorm = "\033[?25h";
    s.smcup = "\033[?1049h";
    s.rmcup = "\033[?1049l";
    s.smacs = "\033(0";  // the DEC special graphics set as G0
    s.rmacs = "\033(B";
    s.acsc = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    s.cup.reserve(std::size_t{machine::kColumns} * machine::kRows);
    for (int row = 1; row <= machine::kRows; ++row)
        for (int col = 1; col <= machine::kColumns; ++col)
            s.cup.push_back("\033[" + std::to_string(row) + ';' + std::to_string(col) + 'H');
    return s;
}

void TerminalStrings::use_decscusr() {
    cursor_block = "\033[1 q";
    cursor_underline = "\033[3 q";
    cursor_reset = "\033[0 q";
}

}  // namespace host::terminal
