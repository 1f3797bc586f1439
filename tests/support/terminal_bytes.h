// What the program sends a terminal, as the pty tests look for it: its start-up queries, and
// a count of a sequence in what it wrote.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// The mouse modes, synchronized output and DA1, asked at start-up in this order.
inline constexpr const char* kStartupQueries =
    "\033[?1000$p\033[?1002$p\033[?1003$p\033[?1006$p\033[?1016$p\033[?2026$p\033[c";

// xterm's rmcup: the terminal has left the alternate screen.
inline constexpr const char* kLeftAlternateScreen = "\033[?1049l";

// How many times what occurs in s, overlaps included.
inline std::size_t occurrences(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The DEC private modes (CSI ? n h) that bytes leave set, as a terminal that read them all
// would answer DECRQM for each: the last set or reset of a mode decides.
inline std::vector<int> private_modes_left_set(const std::string& s) {
    std::map<int, bool> set;
    for (std::size_t at = s.find("\033[?"); at != std::string::npos; at = s.find("\033[?", at + 1)) {
        std::size_t end = at + 3;
        while (end < s.size() && ((s[end] >= '0' && s[end] <= '9') || s[end] == ';')) ++end;
        if (end >= s.size() || (s[end] != 'h' && s[end] != 'l')) continue;
        const std::string params = s.substr(at + 3, end - at - 3);
        for (std::size_t from = 0; from <= params.size();) {
            std::size_t to = params.find(';', from);
            if (to == std::string::npos) to = params.size();
            if (to > from) set[std::stoi(params.substr(from, to - from))] = s[end] == 'h';
            from = to + 1;
        }
    }
    std::vector<int> on;
    for (const auto& [mode, is_set] : set)
        if (is_set) on.push_back(mode);
    return on;
}

}  // namespace testing_support
