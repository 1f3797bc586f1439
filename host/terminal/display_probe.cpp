// The display decision from the facts, and the facts gathered from standard output,
// the environment and terminfo.
#include "host/terminal/display_probe.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "host/terminal/terminfo.h"
#include "machine/host.h"

namespace host::terminal {

namespace {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

// Reads a decimal number at s[at], moving at past it; -1 when there is none.
int number_at(const std::string& s, std::size_t& at) {
    int n = -1;
    for (; at < s.size() && s[at] >= '0' && s[at] <= '9' && n < 10'000; ++at) n = (n < 0 ? 0 : n * 10) + (s[at] - '0');
    return n;
}

bool is_ansi_motion(const std::string& s, int col, int row) {
    if (s.rfind("\033[", 0) != 0) return false;
    std::size_t at = 2;
    const int r = number_at(s, at);
    if (at >= s.size() || s[at] != ';') return false;
    ++at;
    const int c = number_at(s, at);
    return r == row && c == col && at + 1 == s.size() && (s[at] == 'H' || s[at] == 'f');
}

}  // namespace

bool is_ansi_cursor_motion(const TerminalStrings& strings) {
    if (strings.cup.size() != std::size_t{machine::kColumns} * machine::kRows) return false;
    for (int row = 1; row <= machine::kRows; ++row)
        for (int col = 1; col <= machine::kColumns; ++col)
            if (!is_ansi_motion(strings.move_to(col, row), col, row)) return false;
    return true;
}

DisplayDecision decide_display(const DisplayFacts& f) {
    auto none = [](std::string reason) {
        return DisplayDecision{machine::kModeNoText, ColourMode::kMonochrome, std::move(reason)};
    };
    if (!f.stdout_is_terminal) return none("standard output is not a terminal");
    if (!f.term || f.term->empty()) return none("TERM is not set");
    if (*f.term == "dumb") return none("the terminal is dumb (TERM=dumb)");
    // A type terminfo does not know (a newer terminal's name on a host reached over ssh) is
    // taken for an ANSI terminal with 8 colours, as every terminal still in use is one.
    if (f.terminfo_found && !f.can_move_cursor) return none("the terminal cannot position the cursor");
    if (f.terminfo_found && !f.ansi_cursor_motion)
        return none("the terminal does not take ANSI cursor motion (TERM=" + *f.term + ")");
    const int colours = f.terminfo_found ? f.colours : 8;
    // 80 x 24 is the usual size a terminal opens at: the screen's last row (the bottom of the
    // frame, nothing interactive) is then out of sight.
    if (f.cols < machine::kColumns || f.rows < machine::kRows - 1)
        return none("the terminal is smaller than 80 x 24 (it is " + std::to_string(f.cols) + " x " +
                    std::to_string(f.rows) + ")");

    if (f.no_color && !f.no_color->empty())
        return DisplayDecision{machine::kModeMonoText, ColourMode::kMonochrome, {}};
    const bool colorterm = f.colorterm && !f.colorterm->empty();
    if (colorterm && (*f.colorterm == "truecolor" || *f.colorterm == "24bit"))
        return DisplayDecision{machine::kModeColourText, ColourMode::kTrueColour, {}};
    if (colorterm || colours >= 8)
        return DisplayDecision{machine::kModeColourText, ColourMode::kSixteen, {}};
    return DisplayDecision{machine::kModeMonoText, ColourMode::kMonochrome, {}};
}

DisplayProbe probe_display() {
    DisplayFacts f;
    f.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;
    f.term = env("TERM");
    f.colorterm = env("COLORTERM");
    f.no_color = env("NO_COLOR");
    DisplayProbe probe;
    if (f.stdout_is_terminal && f.term && !f.term->empty() && *f.term != "dumb") {
        winsize ws{};
        const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0;
        if (sized) {
            f.cols = ws.ws_col;
            f.rows = ws.ws_row;
        }
        if (auto info = load_terminfo(STDOUT_FILENO)) {
            f.terminfo_found = true;
            f.can_move_cursor = !info->strings.cup.empty();
            f.ansi_cursor_motion = is_ansi_cursor_motion(info->strings);
            f.colours = info->colours;
            probe.strings = std::move(info->strings);
            if (!sized) {  // a line without a size: what terminfo says
                f.cols = info->cols;
                f.rows = info->lines;
            }
        } else {
            probe.strings = TerminalStrings::ansi();
        }
    }
    probe.decision = decide_display(f);
    probe.cols = f.cols;
    probe.rows = f.rows;
    return probe;
}

}  // namespace host::terminal
