// What the program sends a terminal, as the pty tests look for it: its start-up queries, and
// a count of a sequence in what it wrote.
#pragma once

#include <cstddef>
#include <string>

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

}  // namespace testing_support
