// The control strings the terminal host sends for cursor motion, rendition reset, cursor
// visibility and shape, the alternate screen and the line-drawing set: from terminfo, or plain
// ANSI ones for tests.
#pragma once

#include <string>
#include <vector>

#include "machine/host.h"

namespace host::terminal {

struct TerminalStrings {
    std::string sgr0;   // default rendition
    std::string clear;  // clear the screen, cursor home
    std::string civis;  // hide the cursor (empty when the terminal cannot)
    std::string cnorm;  // show the cursor
    std::string smcup;  // enter the alternate screen (empty when there is none)
    std::string rmcup;  // leave it
    // The line-drawing set, for terminals that are not UTF-8 (empty when there is none).
    std::string enacs;  // make the set available, once
    std::string smacs;  // draw from it
    std::string rmacs;  // back to the ordinary characters
    std::string acsc;   // pairs: the line-drawing name of a glyph, the character it is drawn with
    // The text cursor's shape (empty when the terminal cannot shape it): a block, an
    // underline, and the terminal's own shape again.
    std::string cursor_block;
    std::string cursor_underline;
    std::string cursor_reset;
    // Cursor motion to every cell of the 80 x 25 screen, expanded once: index (row-1)*80+col-1.
    std::vector<std::string> cup;

    const std::string& move_to(int col, int row) const {
        return cup[static_cast<std::size_t>(row - 1) * machine::kColumns +
                   static_cast<std::size_t>(col - 1)];
    }

    // ECMA-48 / xterm strings, for tests and terminals described only by their size.
    static TerminalStrings ansi();
    // The cursor shapes as xterm sets them (DECSCUSR, blinking as a PC's cursor blinks).
    void use_decscusr();
};

}  // namespace host::terminal
