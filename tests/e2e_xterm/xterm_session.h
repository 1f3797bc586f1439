// A real terminal (xterm, rxvt-unicode, mlterm or kitty) on a private Xvfb display, running one
// command, with a real pointer moved and clicked through xdotool (XTEST). The screen is read
// back from the terminal itself (xterm's print-immediate action, or a small rxvt-unicode perl
// extension, bound to a key), so nothing sits between the terminal and the program; mlterm's
// screen is not read (its tests read what the program logged), nor kitty's (what the program
// sent it is kept instead: bytes_received).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/temp_dir.h"

namespace e2e {

enum class Terminal { kXterm, kRxvtUnicode, kMlterm, kKitty };

// The terminal's program name, for messages and test names.
const char* program_of(Terminal terminal);

// One cell as the terminal shows it: the character and whether its background is a colour other
// than black (the mouse cursor and highlighted boxes are drawn that way).
struct Cell {
    char32_t ch = U' ';
    bool lit = false;
};

struct Screen {
    std::vector<std::vector<Cell>> rows;  // the terminal's rows of cells once read

    // The characters of row (1-based) from col, count cells long, as UTF-8.
    std::string text(int col, int row, int count) const;
    const Cell& at(int col, int row) const;
    // The cells with a lit background, as (col, row) pairs.
    std::vector<std::pair<int, int>> lit_cells() const;
    // Every row, for a failure message.
    std::string dump() const;
};

// What the wrapper around the command saw once the command had ended.
struct Outcome {
    int status = -1;
    bool stty_restored = false;  // the tty settings afterwards equal those before
    std::string mode_answers;    // the terminal's DECRQM answers for the modes asked after the end
};

class TerminalWindow {
public:
    // What is missing to run the terminal under Xvfb (Xvfb, the terminal, xdotool), or empty.
    static std::string missing_tools(Terminal terminal);

    explicit TerminalWindow(Terminal terminal) : terminal_(terminal) {}
    TerminalWindow(const TerminalWindow&) = delete;
    TerminalWindow& operator=(const TerminalWindow&) = delete;
    ~TerminalWindow();

    // Starts Xvfb, then the terminal, cols x rows cells, running command through a wrapper;
    // empty on success, else why not.
    std::string start(const std::string& command, int cols = 80, int rows = 25);

    // The screen now (nothing from mlterm).
    std::optional<Screen> read_screen();
    // Reads the screen until pred holds or timeout passes; the last screen read goes to *last.
    bool wait_for(const std::function<bool(const Screen&)>& pred, Screen* last,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // The real pointer, in the middle of a 1-based cell, or at a pixel of the text area
    // (0-based, inside xterm's border).
    void move_to_cell(int col, int row);
    void move_to_pixel(int x, int y);
    // X button numbers: 1 left, 2 middle, 3 right.
    void button_down(int button);
    void button_up(int button);
    // Press and release at once, as fast as xdotool sends them.
    void click(int button);
    // Presses the buttons in turn, then releases them in the same order, with no pause.
    void press_together(int first, int second);
    // Stops the command (SIGSTOP) and lets it go on (SIGCONT): what the terminal sends
    // meanwhile waits in the terminal's input, to be read all at once. True when it worked.
    bool pause_command();
    bool resume_command();
    void type(const std::string& keys);
    // One key by its X name, with modifiers ("ctrl+c").
    void key(const std::string& name);

    // The terminal's window as a PNG picture (xwd, read back and written with libpng): empty
    // on success, else why not.
    std::string screenshot(const std::string& png_path);
    static std::string missing_screenshot_tools();

    int cell_width() const { return cell_w_; }
    int cell_height() const { return cell_h_; }

    // Waits for the command to end and the wrapper to report.
    std::optional<Outcome> wait_outcome(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Everything the command wrote to xterm so far (xterm's log; empty for rxvt-unicode).
    std::string output_log() const;
    // What kitty received from the command so far (its --dump-bytes file).
    std::string bytes_received() const;
    // What the terminal itself wrote on its standard error (its warnings).
    std::string terminal_errors() const;

private:
    int xdotool(const std::vector<std::string>& args, std::string* out = nullptr);
    pid_t spawn_terminal(const std::string& geometry);
    // The command's process: the child of the wrapper, which is the terminal's child.
    pid_t command_pid() const;

    Terminal terminal_;
    testing_support::TempDir tmp_;
    std::string dir_;  // tmp_ as a string
    std::string display_;
    pid_t xvfb_ = -1, terminal_pid_ = -1;
    std::string window_;
    int cols_ = 80, rows_ = 25;
    int border_ = 2, cell_w_ = 0, cell_h_ = 0;
};

}  // namespace e2e
