// The only file that includes the terminfo headers: they define macros named like ordinary
// words (lines, columns, clear_screen...), kept out of the rest of the host.
#include "host/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#undef lines  // a capability macro, and the name of a field below

namespace host::terminal {

namespace {

// Padding ("$<5>", "$<2*/>") is a delay for tputs to make, not text to send.
std::string without_padding(const char* s) {
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* q = p + 2;
            while ((*q >= '0' && *q <= '9') || *q == '.' || *q == '*' || *q == '/') ++q;
            if (*q == '>') {
                p = q;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

std::string capability(const char* name) {
    char* s = tigetstr(name);
    // tigetstr gives (char*)-1 for a name that is not a string capability.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
    return without_padding(s);
}

int number(const char* name) {
    const int n = tigetnum(name);
    return n < 0 ? -1 : n;
}

// Frees the description setupterm loaded, whatever happens while it is read.
struct LoadedTerminal {
    ~LoadedTerminal() {
        if (cur_term != nullptr) del_curterm(cur_term);
        cur_term = nullptr;
    }
};

}  // namespace

std::optional<TerminfoEntry> load_terminfo(int fd) {
    int err = 0;
    if (setupterm(nullptr, fd, &err) != OK) return std::nullopt;
    LoadedTerminal loaded;
    TerminfoEntry e;
    e.colours = number("colors");
    e.cols = number("cols");
    e.lines = number("lines");
    e.strings.sgr0 = capability("sgr0");
    e.strings.clear = capability("clear");
    e.strings.civis = capability("civis");
    e.strings.cnorm = capability("cnorm");
    e.strings.smcup = capability("smcup");
    e.strings.rmcup = capability("rmcup");
    e.strings.enacs = capability("enacs");
    e.strings.smacs = capability("smacs");
    e.strings.rmacs = capability("rmacs");
    e.strings.acsc = capability("acsc");
    const std::string cup = capability("cup");
    if (!cup.empty()) {
        e.strings.cup.reserve(std::size_t{machine::kColumns} * machine::kRows);
        for (int row = 0; row < machine::kRows; ++row)
            for (int col = 0; col < machine::kColumns; ++col) {
                const char* s = tiparm(cup.c_str(), row, col);
                e.strings.cup.push_back(s != nullptr ? without_padding(s) : std::string());
            }
    }
    // A terminal without these still works: plain ANSI for the reset and the clear.
    if (e.strings.sgr0.empty()) e.strings.sgr0 = "\033[m";
    if (e.strings.clear.empty()) e.strings.clear = "\033[H\033[2J";
    // An entry that can enter the alternate screen or hide the cursor but does not say how to
    // undo it: the standard sequences, so neither stays after the program.
    if (!e.strings.smcup.empty() && e.strings.rmcup.empty()) e.strings.rmcup = "\033[?1049l";
    if (!e.strings.civis.empty() && e.strings.cnorm.empty()) e.strings.cnorm = "\033[?25h";
    // Ss and Se (extended capabilities) shape the cursor with DECSCUSR numbers.
    if (const std::string ss = capability("Ss"); !ss.empty()) {
        auto shape = [&ss](int n) {
            const char* s = tiparm(ss.c_str(), n);
            return s != nullptr ? without_padding(s) : std::string();
        };
        e.strings.cursor_block = shape(1);
        e.strings.cursor_underline = shape(3);
        const std::string se = capability("Se");
        e.strings.cursor_reset = se.empty() ? shape(0) : se;
    }
    return e;
}

}  // namespace host::terminal
