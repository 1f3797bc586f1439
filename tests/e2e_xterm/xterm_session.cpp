// Runs Xvfb and a terminal for the end-to-end tests, drives the pointer with xdotool and reads
// the screen back through an action of the terminal bound to F12 (xterm's print-immediate, or
// a perl extension in rxvt-unicode), which writes the visible screen with its colours to a
// file. Every wait polls for its effect under a deadline.
#include "xterm_session.h"

#include "host/terminal/code_page_437.h"
#include "support/screen_model.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The pause between two looks in the loops that watch a file or a process.
constexpr auto kPollStep = std::chrono::milliseconds(5);

// rxvt-unicode's screen dump: F12 writes each row as its characters, each preceded by SGR for
// its background (a 256-colour index; urxvt counts its palette from 2) and reverse video, the
// format of xterm's print-immediate with colours, so one parser reads both.
constexpr char kUrxvtDump[] = R"PERL(#! perl
sub on_key_press {
    my ($self, $event, $keysym, $octets) = @_;
    return () unless $keysym == 0xffc9;
    my $part = $ENV{E2E_SCREEN_PART};
    open my $out, '>:utf8', $part or return 1;
    for my $row (0 .. $self->nrow - 1) {
        my $text = $self->ROW_t($row);
        my $rend = $self->ROW_r($row);
        my $line = '';
        for my $col (0 .. $self->ncol - 1) {
            my $r = $rend->[$col];
            my $bg = urxvt::GET_BASEBG($r);
            my $sgr = "\e[0";
            $sgr .= ";7" if $r & urxvt::RS_RVid;
            $sgr .= ";48;5;" . ($bg - 2) if $bg >= 2 && $bg < 258;
            my $ch = substr($text, $col, 1);
            $ch = ' ' if $ch eq '' || ord($ch) == 0xffff;
            $line .= $sgr . 'm' . $ch;
        }
        print $out $line . "\e[0m
";
    }
    close $out;
    rename $part, $ENV{E2E_SCREEN_FILE};
    1
}
)PERL";

// Empty PATH entries, which a shell would take as the current directory, are skipped. Without PATH
// the two usual directories are searched.
bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string d; std::getline(dirs, d, ':');) {
        if (!d.empty() && ::access((d + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// A file that is absent or cannot be opened reads as an empty string. Callers build on that:
// start() sees an empty window id when the terminal never ran its script, and process_stat() sees
// a process that has gone.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A single quote cannot stand inside single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The environment for the X programs: this process's, with the display and locale the
// terminal needs, and nothing that would tell the program it runs inside another terminal.
std::vector<std::string> x_environment(const std::string& display) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        // The names keep their equals sign so that TERM= does not also drop TERMINFO=. Clearing v
        // marks the entry as dropped, and the remaining names cannot match an empty string.
        for (const char* drop : {"DISPLAY=", "LANG=", "LC_ALL=", "LC_CTYPE=", "TMUX=", "TMUX_PANE=",
                                 "COLORTERM=", "TERM=", "NO_COLOR=", "WINDOWID="}) {
            if (v.rfind(drop, 0) == 0) v.clear();
        }
        if (!v.empty()) env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    // LANG settles the locale only because LC_ALL and LC_CTYPE, which outrank it, were dropped
    // above.
    env.push_back("LANG=C.UTF-8");
    return env;
}

// Starts argv[0], looked up on the PATH, and returns its pid or -1. The pointer arrays borrow the
// strings of argv and env, which need to live only until the call returns. The caller keeps
// ownership of actions and must reap the child.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> a, e;
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, a[0], actions, nullptr, a.data(), e.data()) != 0) return -1;
    return pid;
}

// Waits for a child to end, up to timeout; true when it has ended (and was reaped).
bool reap(pid_t pid, std::chrono::milliseconds timeout, int* status = nullptr) {
    auto deadline = Clock::now() + timeout;
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid, &st, WNOHANG);
        if (r == pid) {
            if (status) *status = st;
            return true;
        }
        // An error, such as there being no such child, counts as ended too, since there is nothing
        // left to wait for; *status then keeps its old value.
        if (r < 0) return true;
        // The deadline is tested after waitpid, so even a timeout of zero looks once.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollStep);
    }
}

// Asks with SIGTERM first and uses SIGKILL only if the process is still there after five seconds.
// The guard matters because kill() with 0 or -1 signals whole groups of processes; setting pid to
// -1 at the end makes a second call do nothing.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (!reap(pid, std::chrono::seconds(5))) {
        ::kill(pid, SIGKILL);
        reap(pid, std::chrono::seconds(5));
    }
    pid = -1;
}

// Parses a print-immediate file: one line per row, SGR sequences for the colours, each line
// starting from the default colours.
Screen parse_dump(const std::string& text, int cols, int rows) {
    testing_support::ScreenModel model(cols, rows);
    std::stringstream lines(text);
    int row = 1;
    // The row is tested before the next line is read, so lines beyond the screen's height are
    // ignored. A dump with fewer lines leaves the remaining rows as the model began them.
    for (std::string line; row <= rows && std::getline(lines, line); ++row) {
        // Placing the cursor explicitly, instead of feeding newlines, keeps a line that fills the
        // full width from shifting the rows after it.
        model.feed("\x1b[m\x1b[" + std::to_string(row) + ";1H");
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        model.feed(line);
    }
    Screen s;
    for (int r = 1; r <= rows; ++r) {
        // The reference stays valid while the row is filled because rows does not grow again until
        // the next turn of the outer loop.
        std::vector<Cell>& cells = s.rows.emplace_back();
        for (int col = 1; col <= cols; ++col) cells.push_back(Cell{model.at(col, r), model.lit(col, r)});
    }
    return s;
}

}  // namespace

// Columns and rows count from 1, as in the terminal's own cursor positions. Anything outside the
// screen throws std::out_of_range; 0 does too, since 0 - 1 becomes a huge index.
const Cell& Screen::at(int col, int row) const {
    return rows.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(col - 1));
}

// Cuts off at the right edge: text(78, 1, 10) on an 80-column row gives three characters. The
// result is UTF-8, so it can hold more bytes than cells, and a position in it is not always a
// column.
std::string Screen::text(int col, int row, int count) const {
    std::string out;
    const int cols = static_cast<int>(rows.at(static_cast<std::size_t>(row - 1)).size());
    for (int c = col; c < col + count && c <= cols; ++c) host::terminal::append_utf8(out, at(c, row).ch);
    return out;
}

// Pairs are (column, row), both from 1, ordered row by row from the top and left to right within a
// row.
std::vector<std::pair<int, int>> Screen::lit_cells() const {
    std::vector<std::pair<int, int>> cells;
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
        for (int c = 1; c <= static_cast<int>(rows[static_cast<std::size_t>(r - 1)].size()); ++c) {
            if (at(c, r).lit) cells.emplace_back(c, r);
        }
    }
    return cells;
}

std::string Screen::dump() const {
    std::string out;
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
        out += text(1, r, static_cast<int>(rows[static_cast<std::size_t>(r - 1)].size())) + "\n";
    }
    return out;
}

const char* program_of(Terminal terminal) {
    switch (terminal) {
        case Terminal::kXterm: return "xterm";
        case Terminal::kRxvtUnicode: return "urxvt";
        case Terminal::kKitty: return "kitty";
        // Leaving the switch here lets the last return serve mlterm and still gives every path a
        // value.
        case Terminal::kMlterm: break;
    }
    return "mlterm";
}

std::string TerminalWindow::missing_tools(Terminal terminal) {
    std::string missing;
    for (const char* tool : {"Xvfb", program_of(terminal), "xdotool"}) {
        if (!on_path(tool)) missing += std::string(missing.empty() ? "" : ", ") + tool;
    }
    return missing;
}

// The terminal is a client of Xvfb, so it is stopped while its server still runs. A process that
// failed to start has left -1, which stop() ignores, so this also cleans up after a start() that
// gave up half-way.
TerminalWindow::~TerminalWindow() {
    stop(terminal_pid_);
    stop(xvfb_);
}

// Returns an empty string once the window is ready for input, otherwise the reason. Each step
// needs the one before: the display number for the terminal, the script for its command, the
// window id for xdotool, the geometry for the cell size. An early return leaves running processes
// to the destructor.
std::string TerminalWindow::start(const std::string& command, int cols, int rows) {
    cols_ = cols;
    rows_ = rows;
    if (tmp_.path().empty()) return "no temporary directory";
    dir_ = tmp_.path().string();

    // Xvfb picks a free display and writes its number to the descriptor it is given.
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the children; the copy made as descriptor 3 below
    // lacks that flag, so it is the one Xvfb inherits.
    if (::pipe2(fds, O_CLOEXEC) != 0) return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // No display number is known yet, so DISPLAY is passed empty.
    xvfb_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                  x_environment(""), &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, so only a newline completes it: "1" followed by "2\n" is
    // display 12, not 1.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waiting at most 100 ms at a time lets the loop return to its deadline while Xvfb is
        // silent.
        if (::poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t n = ::read(fds[0], buf, sizeof buf);
            // This process has closed its own writing end, so a read of 0 means Xvfb closed the
            // pipe or died, and there is no use in waiting out the deadline.
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fds[0]);
    if (xvfb_ < 0 || number.find('\n') == std::string::npos) return "Xvfb did not start";
    display_ = ":" + number.substr(0, number.find('\n'));

    // The wrapper records the window, runs the command, then records its status, whether the
    // tty settings came back, and what the terminal says of its modes; then it holds the
    // window open.
    const std::string d = shell_quote(dir_);
    // Opening a fifo to read blocks until someone opens it to write. The script's last line does
    // that, which keeps the window on the screen after the command has ended.
    if (::mkfifo((dir_ + "/hold").c_str(), 0600) != 0) return "mkfifo failed";
    // The stream is a temporary, so the script is complete on disk before the terminal starts. The
    // command goes in as shell source, and callers must quote its paths themselves. Both result
    // files are written under a .tmp name and then moved, so a poll that finds one finds it whole.
    // The settings after the command are saved before stty raw, which would otherwise count as a
    // change. The last query asks for device attributes; its answer ends in c, where read stops,
    // even if a terminal ignores the mode queries before it.
    std::ofstream(dir_ + "/run.sh")
        << "d=" << d << "\n"
        << "printf '%s\\n' \"$WINDOWID\" > \"$d/window.tmp\" && mv \"$d/window.tmp\" \"$d/window\"\n"
        << "printf 'e2e: before the program\\n'\n"
        << "before=$(stty -g)\n"
        << command << "\n"
        << "status=$?\n"
        << "after=$(stty -g)\n"
        << "stty raw -echo\n"
        << "printf '\\033[?1000$p\\033[?1002$p\\033[?1003$p\\033[?1006$p\\033[?1016$p\\033[?1049$p\\033[?25$p\\033[c'\n"
        << "IFS= read -r -d c -t 10 answers\n"
        << "stty \"$before\"\n"
        << "{ echo \"$status\"; [ \"$before\" = \"$after\" ] && echo restored || echo changed;"
           " printf '%s' \"$answers\"; } > \"$d/outcome.tmp\"\n"
        << "mv \"$d/outcome.tmp\" \"$d/outcome\"\n"
        << "printf 'e2e: after the program\\n'\n"
        << "read -r _ < \"$d/hold\"\n";

    terminal_pid_ = spawn_terminal(std::to_string(cols) + "x" + std::to_string(rows) + "+0+0");
    if (terminal_pid_ < 0) return std::string(program_of(terminal_)) + " did not start";

    // Running out of time is not reported here: the file is then absent, window_ stays empty, and
    // the check below returns the error.
    deadline = Clock::now() + std::chrono::seconds(20);
    while (!fs::exists(dir_ + "/window") && Clock::now() < deadline) std::this_thread::sleep_for(kPollStep);
    window_ = read_file(dir_ + "/window");
    window_ = window_.substr(0, window_.find('\n'));
    if (window_.empty())
        return std::string(program_of(terminal_)) + " did not start its command (no WINDOWID)";

    std::string geometry;
    if (xdotool({"getwindowgeometry", "--shell", window_}, &geometry) != 0) return "no window geometry";
    int width = 0, height = 0;
    std::stringstream g(geometry);
    for (std::string line; std::getline(g, line);) {
        // xdotool prints lines of the form WIDTH=484, and the offsets 6 and 7 skip the names with
        // their equals signs.
        if (line.rfind("WIDTH=", 0) == 0) width = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) height = std::atoi(line.c_str() + 7);
    }
    // The border lies on both sides of the text: a width of 484 with a border of 2 and 80 columns
    // gives (484 - 4) / 80 = 6 pixels a cell.
    cell_w_ = (width - 2 * border_) / cols_;
    cell_h_ = (height - 2 * border_) / rows_;
    // A missing WIDTH or HEIGHT line leaves 0, which ends up here as well. The pointer moves rely
    // on sizes above zero.
    if (cell_w_ <= 0 || cell_h_ <= 0) return "unexpected window geometry: " + geometry;
    // Keystrokes (the F12 that reads the screen) go to the terminal, wherever the pointer is.
    if (xdotool({"windowfocus", window_}) != 0) return "cannot focus the terminal";
    return "";
}

// All with a 2-pixel inner border and no scroll bar; xterm and rxvt-unicode with the default
// fixed font, and both write the screen to a file starting with "screen" on F12.
pid_t TerminalWindow::spawn_terminal(const std::string& geometry) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The terminal's standard error goes to the file that terminal_errors() reads.
    posix_spawn_file_actions_addopen(&actions, 2, (dir_ + "/terminal.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> env = x_environment(display_);
    std::vector<std::string> argv;
    if (terminal_ == Terminal::kXterm) {
        // Everything after -e is the command to run, so it has to come last. The -l and -lf
        // options keep what the command sends in the file output_log() reads.
        argv = {"xterm", "-u8", "-geometry", geometry, "-b", "2", "-l", "-lf", dir_ + "/output.log",
                "-xrm", "XTerm*printFileImmediate: " + dir_ + "/screen",
                "-xrm", "XTerm*printModeImmediate: 2",
                "-xrm", "XTerm*printOptsImmediate: 1",
                "-xrm", "XTerm*VT100.translations: #override <Key>F12: print-immediate()",
                "-e", "bash", dir_ + "/run.sh"};
    } else if (terminal_ == Terminal::kKitty) {
        // Its own configuration only (none of the user's), the size in cells, and every byte
        // the command sends kept in a file.
        argv = {"kitty", "--config", "NONE", "--dump-bytes", dir_ + "/bytes",
                "-o", "initial_window_width=" + std::to_string(cols_) + "c",
                "-o", "initial_window_height=" + std::to_string(rows_) + "c",
                "-o", "remember_window_size=no", "-o", "window_padding_width=0",
                "bash", dir_ + "/run.sh"};
    } else if (terminal_ == Terminal::kMlterm) {
        // Its window (WINDOWID) is the text area with a 2-pixel margin once the scroll bar is off.
        argv = {"mlterm", "-g", geometry, "--sb=false", "-e", "bash", dir_ + "/run.sh"};
    } else {
        // The extension has to be on disk before urxvt starts, because urxvt loads it from this
        // directory by the name given in perl-ext-common.
        fs::create_directories(dir_ + "/perl");
        std::ofstream(dir_ + "/perl/e2e-dump") << kUrxvtDump;
        // The extension fills "partial" and then renames it to "screen". The first name lacks the
        // prefix read_screen() looks for, so a half-written dump is not picked up.
        env.push_back("E2E_SCREEN_PART=" + dir_ + "/partial");
        env.push_back("E2E_SCREEN_FILE=" + dir_ + "/screen");
        argv = {"urxvt", "-geometry", geometry, "-b", "2", "+sb", "-fn", "fixed",
                "-perl-lib", dir_ + "/perl", "-xrm", "URxvt.perl-ext-common: e2e-dump",
                "-e", "bash", dir_ + "/run.sh"};
    }
    const pid_t pid = spawn(argv, env, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs one xdotool command to its end and returns its exit status, or -1 if it could not start,
// ran longer than 20 seconds or was ended by a signal. With out given, its standard output is
// appended there.
int TerminalWindow::xdotool(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    int fds[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    }
    pid_t pid = spawn(argv, x_environment(display_), &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(fds[1]);
        char buf[512];
        // The output is drained before the child is reaped: a child blocked on a full pipe would
        // never exit. The loop ends when xdotool closes its end, which works only because this
        // process closed its own copy first.
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out->append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
    }
    if (pid < 0) return -1;
    int st = 0;
    if (!reap(pid, std::chrono::seconds(20), &st)) {
        ::kill(pid, SIGKILL);
        reap(pid, std::chrono::seconds(5));
        return -1;
    }
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Gives nothing for mlterm and kitty, which are started without a key that dumps the screen, and
// nothing when no complete dump appears in time.
std::optional<Screen> TerminalWindow::read_screen() {
    if (terminal_ == Terminal::kMlterm || terminal_ == Terminal::kKitty) return std::nullopt;
    // Matching by prefix finds the dump whatever the terminal adds to the name after "screen".
    auto dumps = [this] {
        std::vector<fs::path> found;
        for (auto& e : fs::directory_iterator(dir_)) {
            if (e.path().filename().string().rfind("screen", 0) == 0) found.push_back(e.path());
        }
        return found;
    };
    // Old dumps must go before F12 is pressed, or the loop below could return the screen of an
    // earlier call.
    for (auto& p : dumps()) fs::remove(p);
    if (xdotool({"key", "F12"}) != 0) return std::nullopt;
    // The terminal writes the file from its event loop after the key arrives: wait for every row.
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        for (auto& p : dumps()) {
            std::string text = read_file(p);
            // A file can be seen while it is still being written, so it counts only once it has a
            // newline for every row: 25 of them on a 25-row screen. Until then it is read afresh
            // on each turn.
            if (std::count(text.begin(), text.end(), '\n') >= rows_) return parse_dump(text, cols_, rows_);
        }
        std::this_thread::sleep_for(kPollStep);
    }
    return std::nullopt;
}

// Reads the screen at least once, even with a timeout of zero. The last screen read is stored in
// *last whether or not pred accepted it, so a failed test can show what was there. One read can
// itself wait up to ten seconds, so the call may run past its timeout.
bool TerminalWindow::wait_for(const std::function<bool(const Screen&)>& pred, Screen* last,
                              std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    do {
        if (auto s = read_screen()) {
            if (last) *last = *s;
            if (pred(*s)) return true;
        }
    } while (Clock::now() < deadline);
    return false;
}

// x and y count from 0 at the upper left corner of the text; the border is added because xdotool
// measures from the window's corner.
void TerminalWindow::move_to_pixel(int x, int y) {
    xdotool({"mousemove", "--window", window_, std::to_string(border_ + x), std::to_string(border_ + y)});
}

// Aims at the middle of the cell, away from the edges where rounding could pick its neighbour.
// With cells 6 pixels wide, column 3 gives 2 * 6 + 3 = 15.
void TerminalWindow::move_to_cell(int col, int row) {
    move_to_pixel((col - 1) * cell_w_ + cell_w_ / 2, (row - 1) * cell_h_ + cell_h_ / 2);
}

// Buttons act wherever the last move left the pointer, and one pressed here stays down until
// button_up().
void TerminalWindow::button_down(int button) { xdotool({"mousedown", std::to_string(button)}); }
void TerminalWindow::button_up(int button) { xdotool({"mouseup", std::to_string(button)}); }
void TerminalWindow::click(int button) { xdotool({"click", std::to_string(button)}); }
// All four events go through a single xdotool process, so the second button goes down while the
// first is held, with no process start between them.
void TerminalWindow::press_together(int first, int second) {
    const std::string a = std::to_string(first), b = std::to_string(second);
    xdotool({"mousedown", a, "mousedown", b, "mouseup", a, "mouseup", b});
}
namespace {

// The parent and the state letter of a process, from /proc/<pid>/stat.
bool process_stat(pid_t pid, pid_t& parent, char& state) {
    // For "1234 (my prog) S 1200 ..." the state is S and the parent 1200. Taking the last
    // parenthesis also copes with a name that contains one.
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');  // the command name may hold spaces
    if (end == std::string::npos) return false;
    std::istringstream rest(stat.substr(end + 1));
    long ppid = 0;
    if (!(rest >> state >> ppid)) return false;
    parent = static_cast<pid_t>(ppid);
    return true;
}

std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> found;
    for (auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        // Only the entries of /proc made up entirely of digits are processes; this also keeps
        // std::stol from throwing on the other names.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        pid_t parent = 0;
        char state = 0;
        const auto child = static_cast<pid_t>(std::stol(name));
        // A process may end between the listing and this read; process_stat() then returns false
        // and the process is passed over.
        if (process_stat(child, parent, state) && parent == pid) found.push_back(child);
    }
    return found;
}

// Waits until the process's state is (or is not) stopped.
bool wait_stopped(pid_t pid, bool stopped) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        pid_t parent = 0;
        char state = 0;
        // A process that has gone is neither stopped nor resumed, so both kinds of wait fail at
        // once.
        if (!process_stat(pid, parent, state)) return false;
        if ((state == 'T') == stopped) return true;
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

}  // namespace

// Walks two levels down: the terminal's child is the bash that runs run.sh, and that shell's child
// is the command. A shell with no child or several is passed over, since it would not be clear
// which one to signal.
pid_t TerminalWindow::command_pid() const {
    for (const pid_t wrapper : children_of(terminal_pid_)) {
        const auto commands = children_of(wrapper);
        if (commands.size() == 1) return commands[0];
    }
    return -1;
}

// The test for a positive pid comes first because kill() with -1 would signal every process it
// may. The signal takes effect some time after kill() returns, so the state is polled before the
// caller may rely on the pause.
bool TerminalWindow::pause_command() {
    const pid_t pid = command_pid();
    return pid > 0 && ::kill(pid, SIGSTOP) == 0 && wait_stopped(pid, true);
}

bool TerminalWindow::resume_command() {
    const pid_t pid = command_pid();
    return pid > 0 && ::kill(pid, SIGCONT) == 0 && wait_stopped(pid, false);
}

// Sends the characters one after another, 20 ms apart; key() instead takes a key's name or a chord
// such as ctrl+c.
void TerminalWindow::type(const std::string& keys) { xdotool({"type", "--delay", "20", keys}); }

void TerminalWindow::key(const std::string& name) { xdotool({"key", name}); }

// Gives nothing if the command has not ended in time. The file is moved into place whole, so its
// mere existence is enough to start reading.
std::optional<Outcome> TerminalWindow::wait_outcome(std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (!fs::exists(dir_ + "/outcome")) {
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
    std::stringstream in(read_file(dir_ + "/outcome"));
    Outcome o;
    std::string status, stty;
    std::getline(in, status);
    std::getline(in, stty);
    // The terminal's answers are the rest of the file, read up to a NUL or the end, so a newline
    // among them would not cut them short.
    std::getline(in, o.mode_answers, '\0');
    o.status = std::atoi(status.c_str());
    o.stty_restored = stty == "restored";
    return o;
}

// Only xterm is started with this log, so for the other terminals the result is empty.
std::string TerminalWindow::output_log() const { return read_file(dir_ + "/output.log"); }

// Only kitty writes this file; it holds the raw bytes, escape sequences included, and can be read
// while the command still runs.
std::string TerminalWindow::bytes_received() const { return read_file(dir_ + "/bytes"); }

std::string TerminalWindow::terminal_errors() const { return read_file(dir_ + "/terminal.log"); }

}  // namespace e2e
