// Decides what kind of text display the user's terminal is: colour, monochrome, or none
// (with the reason), from facts gathered about standard output and the environment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/terminal/cell_style.h"
#include "host/terminal/terminal_strings.h"

namespace host::terminal {

struct DisplayFacts {
    bool stdout_is_terminal = false;
    std::optional<std::string> term;        // TERM, when set
    bool terminfo_found = false;            // setupterm accepted TERM
    bool can_move_cursor = false;           // terminfo has cup
    bool ansi_cursor_motion = false;        // and its cup is ANSI's CSI row ; col H
    int colours = -1;                       // terminfo colors, -1 when absent
    int cols = 0, rows = 0;                 // size in cells, 0 when unknown
    std::optional<std::string> colorterm;   // COLORTERM
    std::optional<std::string> no_color;    // NO_COLOR
};

struct DisplayDecision {
    std::uint8_t video_mode;  // machine::kModeColourText, kModeMonoText or kModeNoText
    ColourMode colours = ColourMode::kMonochrome;
    std::string reason;       // why there is no text display; empty otherwise
};

DisplayDecision decide_display(const DisplayFacts& facts);

// True when every cell's cursor motion is ANSI's CSI row ; col H (or f): the rest of what the
// host sends (colours, modes, queries) is ANSI too, and means nothing to a terminal without it.
bool is_ansi_cursor_motion(const TerminalStrings& strings);

// What the probe learnt: the decision and, for a text display, the terminal's strings.
struct DisplayProbe {
    DisplayDecision decision;
    TerminalStrings strings;
    int cols = 0, rows = 0;
};

// Looks at standard output, TERM and terminfo, COLORTERM and NO_COLOR. Changes nothing.
DisplayProbe probe_display();

}  // namespace host::terminal
