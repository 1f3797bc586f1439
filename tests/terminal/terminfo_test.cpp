// The strings read from terminfo, on entries compiled here: a partner a terminal description
// leaves out is the standard sequence, and the cursor shape comes from Ss and Se.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/terminal/display_probe.h"
#include "host/terminal/terminfo.h"
#include "support/temp_dir.h"

using host::terminal::load_terminfo;
using testing_support::TempDir;

namespace {

// A raw string, so tic gets the backslashes as written. An entry takes what it lacks from the one
// named in use=, and name@ cancels a capability; the cancellation has to stand before use= to win
// over the inherited value.
constexpr const char* kEntries = R"(mt-base|the strings the host reads but the cursor shape,
	cup=\E[%i%p1%d;%p2%dH, smcup=\E[?1049h, rmcup=\E[?1049l\E[23;0;0t,
	civis=\E[?25l, cnorm=\E[?12l\E[?25h,
mt-full|every capability the host reads,
	Ss=\E[%p1%d q, Se=\E[2 q, use=mt-base,
mt-no-rmcup|no way back from the alternate screen,
	rmcup@, use=mt-full,
mt-no-cnorm|no way to show the cursor again,
	cnorm@, use=mt-full,
mt-no-alternate|no alternate screen,
	smcup@, rmcup@, use=mt-full,
mt-no-cursor|no hiding the cursor,
	civis@, cnorm@, use=mt-full,
mt-ss-only|a cursor shape without its reset,
	Ss=\E[%p1%d q, use=mt-base,
)";

TEST(Terminfo, MissingPartnersAreTheStandardSequences) {
    TempDir dir;
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before tic reads it.
        std::ofstream(dir.path() / "entries.ti") << kEntries;
    }
    // Ss and Se are not predefined capabilities, and tic drops such names without -x. With -o the
    // compiled entries go to the temporary directory and not to the user's own database.
    const std::string tic = "tic -x -o '" + dir.path().string() + "' '" + (dir.path() / "entries.ti").string() + "'";
    ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    setenv("TERMINFO", dir.path().c_str(), 1);

    // Both strings are longer than the standard ones, so a row shows which was used: mt-no-rmcup
    // expects the bare \033[?1049l, mt-no-cnorm the bare \033[?25h.
    const std::string full_rmcup = "\033[?1049l\033[23;0;0t", full_cnorm = "\033[?12l\033[?25h";
    // Block and underline are Ss with parameter 1 and 3. A missing partner is filled in only when
    // the other half exists: mt-ss-only gets the reset \033[0 q, while mt-base, without Ss, has
    // all three empty, and mt-no-alternate and mt-no-cursor leave their pairs empty.
    const struct {
        const char* term;
        std::string smcup, rmcup, civis, cnorm, block, underline, reset;
    } table[] = {
        {"mt-full", "\033[?1049h", full_rmcup, "\033[?25l", full_cnorm, "\033[1 q", "\033[3 q", "\033[2 q"},
        {"mt-no-rmcup", "\033[?1049h", "\033[?1049l", "\033[?25l", full_cnorm, "\033[1 q", "\033[3 q", "\033[2 q"},
        {"mt-no-cnorm", "\033[?1049h", full_rmcup, "\033[?25l", "\033[?25h", "\033[1 q", "\033[3 q", "\033[2 q"},
        {"mt-no-alternate", "", "", "\033[?25l", full_cnorm, "\033[1 q", "\033[3 q", "\033[2 q"},
        {"mt-no-cursor", "\033[?1049h", full_rmcup, "", "", "\033[1 q", "\033[3 q", "\033[2 q"},
        {"mt-ss-only", "\033[?1049h", full_rmcup, "\033[?25l", full_cnorm, "\033[1 q", "\033[3 q", "\033[0 q"},
        {"mt-base", "\033[?1049h", full_rmcup, "\033[?25l", full_cnorm, "", "", ""},
    };
    const int fd = open("/dev/null", O_RDWR);
    for (const auto& row : table) {
        // TERM picks the entry, so it is set before each load.
        setenv("TERM", row.term, 1);
        const auto entry = load_terminfo(fd);
        // Stops the test here, since the lines below dereference entry.
        ASSERT_TRUE(entry.has_value()) << row.term;
        const auto& s = entry->strings;
        EXPECT_EQ(s.smcup, row.smcup) << row.term;
        EXPECT_EQ(s.rmcup, row.rmcup) << row.term;
        EXPECT_EQ(s.civis, row.civis) << row.term;
        EXPECT_EQ(s.cnorm, row.cnorm) << row.term;
        EXPECT_EQ(s.cursor_block, row.block) << row.term;
        EXPECT_EQ(s.cursor_underline, row.underline) << row.term;
        EXPECT_EQ(s.cursor_reset, row.reset) << row.term;
    }
    close(fd);
    // The environment belongs to the whole process, so later tests would otherwise look in this
    // directory.
    unsetenv("TERMINFO");
}

// A terminal whose cursor addressing is not ANSI's (a VT52's ESC Y row col) takes none of the
// ANSI the host sends; the forms of ANSI's that terminfo entries write all pass.
TEST(Terminfo, CursorMotionIsAnsiOnlyInTheAnsiForm) {
    TempDir dir;
    {
        // %i adds one to both parameters: the top left cell is \E[1;1H with it and \E[0;0H without
        // it, which is why mt-zero-based must fail. The VT52 form sends each coordinate as one
        // character, 32 added, so row 0 is a space.
        std::ofstream(dir.path() / "entries.ti") << R"(mt-ansi|ANSI cursor motion, cup=\E[%i%p1%d;%p2%dH,
mt-ansi-f|ANSI cursor motion with f, cup=\E[%i%p1%d;%p2%df,
mt-vt52|a VT52, cup=\EY%p1%' '%+%c%p2%' '%+%c,
mt-zero-based|CSI without the 1-based rows, cup=\E[%p1%d;%p2%dH,
)";
    }
    const std::string tic = "tic -x -o '" + dir.path().string() + "' '" + (dir.path() / "entries.ti").string() + "'";
    ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
    setenv("TERMINFO", dir.path().c_str(), 1);
    const int fd = open("/dev/null", O_RDWR);
    for (const auto& [term, ansi] : {std::pair{"mt-ansi", true}, std::pair{"mt-ansi-f", true},
                                     std::pair{"mt-vt52", false}, std::pair{"mt-zero-based", false}}) {
        setenv("TERM", term, 1);
        const auto entry = load_terminfo(fd);
        ASSERT_TRUE(entry.has_value()) << term;
        EXPECT_EQ(host::terminal::is_ansi_cursor_motion(entry->strings), ansi) << term;
    }
    close(fd);
    unsetenv("TERMINFO");
}

}  // namespace
