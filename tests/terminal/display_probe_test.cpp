// Which display the terminal is, from the facts the probe gathers.
#include <gtest/gtest.h>

#include <utility>

#include "host/terminal/display_probe.h"
#include "machine/host.h"

using host::terminal::ColourMode;
using host::terminal::decide_display;
using host::terminal::DisplayFacts;

namespace {

// A terminal that passes every check. Each test starts from it and changes only the facts it is
// about, so a different decision can be put down to that change.
DisplayFacts xterm() {
    DisplayFacts f;
    f.stdout_is_terminal = true;
    f.term = "xterm-256color";
    f.terminfo_found = true;
    f.can_move_cursor = true;
    f.ansi_cursor_motion = true;
    f.colours = 256;
    f.cols = 80;
    f.rows = 25;
    return f;
}

}  // namespace

TEST(DisplayProbe, TextModesFromColoursAndEnvironment) {
    const struct {
        const char* name;
        int colours;
        // Optional, so that a variable that is unset and one set to an empty string are separate
        // cases. The last two rows expect an empty value to count as unset.
        std::optional<std::string> colorterm, no_color;
        std::uint8_t mode;
        ColourMode palette;
    } table[] = {
        {"256 colours", 256, {}, {}, machine::kModeColourText, ColourMode::kSixteen},
        {"8 colours", 8, {}, {}, machine::kModeColourText, ColourMode::kSixteen},
        {"no colours", -1, {}, {}, machine::kModeMonoText, ColourMode::kMonochrome},
        {"COLORTERM without terminfo colours", -1, "yes", {}, machine::kModeColourText, ColourMode::kSixteen},
        {"truecolor", 256, "truecolor", {}, machine::kModeColourText, ColourMode::kTrueColour},
        {"24bit", 8, "24bit", {}, machine::kModeColourText, ColourMode::kTrueColour},
        {"NO_COLOR", 256, "truecolor", "1", machine::kModeMonoText, ColourMode::kMonochrome},
        {"empty NO_COLOR is not set", 256, {}, "", machine::kModeColourText, ColourMode::kSixteen},
        {"empty COLORTERM", -1, "", {}, machine::kModeMonoText, ColourMode::kMonochrome},
    };
    // NO_COLOR outranks COLORTERM: 256 colours with truecolor still gives monochrome once it is
    // "1". Any non-empty COLORTERM in the table gives colour even when terminfo reports none, but
    // only truecolor and 24bit choose the true-colour palette.
    for (const auto& row : table) {
        DisplayFacts f = xterm();
        f.colours = row.colours;
        f.colorterm = row.colorterm;
        f.no_color = row.no_color;
        const auto d = decide_display(f);
        EXPECT_EQ(d.video_mode, row.mode) << row.name;
        EXPECT_EQ(d.colours, row.palette) << row.name;
        // The reason is kept for refusals, so a usable text mode must leave it empty, monochrome
        // included.
        EXPECT_TRUE(d.reason.empty()) << row.name;
    }
}

// A terminal type missing from terminfo (a newer terminal's name over ssh) still runs, as an
// ANSI terminal with 8 colours; NO_COLOR still makes it monochrome.
TEST(DisplayProbe, UnknownTerminalTypeIsTakenForAnsi) {
    DisplayFacts f = xterm();
    f.term = "xterm-kitty";
    f.terminfo_found = false;
    // For a terminal found in terminfo this alone is a refusal, as the next test shows. Here the
    // missing entry explains it, so it must not count.
    f.can_move_cursor = false;
    f.colours = -1;
    auto d = decide_display(f);
    EXPECT_EQ(d.video_mode, machine::kModeColourText);
    EXPECT_EQ(d.colours, ColourMode::kSixteen);
    EXPECT_TRUE(d.reason.empty()) << d.reason;
    f.no_color = "1";
    EXPECT_EQ(decide_display(f).video_mode, machine::kModeMonoText);
    // The facts build up: NO_COLOR is still set and the type still unknown, yet the size check
    // refuses the display.
    f.cols = 79;
    EXPECT_EQ(decide_display(f).video_mode, machine::kModeNoText) << "still too small";
}

TEST(DisplayProbe, NoTextDisplayWithItsReason) {
    const struct {
        const char* reason;
        // Lambdas without captures convert to this plain function pointer, which lets each row
        // carry its own change to the facts.
        void (*change)(DisplayFacts&);
    } table[] = {
        {"standard output is not a terminal", [](DisplayFacts& f) { f.stdout_is_terminal = false; }},
        {"TERM is not set", [](DisplayFacts& f) { f.term.reset(); }},
        {"TERM is not set", [](DisplayFacts& f) { f.term = ""; }},
        {"the terminal is dumb (TERM=dumb)", [](DisplayFacts& f) { f.term = "dumb"; }},
        {"the terminal cannot position the cursor", [](DisplayFacts& f) { f.can_move_cursor = false; }},
        {"the terminal does not take ANSI cursor motion (TERM=vt52)",
         [](DisplayFacts& f) {
             // The name changes along with the fact because the expected reason quotes TERM.
             f.term = "vt52";
             f.ansi_cursor_motion = false;
         }},
        {"the terminal is smaller than 80 x 24 (it is 79 x 25)", [](DisplayFacts& f) { f.cols = 79; }},
        {"the terminal is smaller than 80 x 24 (it is 80 x 23)", [](DisplayFacts& f) { f.rows = 23; }},
        {"the terminal is smaller than 80 x 24 (it is 0 x 0)", [](DisplayFacts& f) { f.cols = f.rows = 0; }},
    };
    for (const auto& row : table) {
        // Fresh facts for each row, so one row's change can't cause the next row's refusal.
        DisplayFacts f = xterm();
        row.change(f);
        const auto d = decide_display(f);
        EXPECT_EQ(d.video_mode, machine::kModeNoText) << row.reason;
        EXPECT_EQ(d.reason, row.reason);
    }
    // The accepted side of the size limit: 80 x 24 is the smallest that passes, while the table
    // above refuses 79 columns and 23 rows. A larger terminal is taken as well.
    for (const auto& [cols, rows] : {std::pair{200, 60}, std::pair{80, 24}}) {
        DisplayFacts f = xterm();
        f.cols = cols;
        f.rows = rows;
        EXPECT_EQ(decide_display(f).video_mode, machine::kModeColourText) << cols << " x " << rows;
    }
}
