// The benchmark's peer for a mouse stream: the least a program can do to follow the mouse
// in a terminal. It turns on any-event tracking with SGR reports, and for each read of its
// input draws the cursor cell where the last report puts it and the position text as the
// main screen shows it ("X  %3d  Y  %3d", 8 pixels a cell), in one write. With --each it
// draws every report instead, one write a report (the cell it leaves restored each time), as
// a program that follows each report does. q ends it.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

termios saved;

void put(const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = write(STDOUT_FILENO, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string at(int col, int row) { return "\033[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }

// The cursor cell drawn at (col, row), the one left restored, and the position text.
std::string move(int col, int row, int new_col, int new_row) {
    std::string out;
    if (col != 0) out += at(col, row) + " ";
    out += at(new_col, new_row) + "\033[7m \033[m";
    char text[32];
    std::snprintf(text, sizeof text, "X  %3d  Y  %3d", (new_col - 1) * 8, (new_row - 1) * 8);
    return out + at(61, 13) + text;
}

}  // namespace

int main(int argc, char** argv) {
    const bool each = argc > 1 && std::string(argv[1]) == "--each";
    tcgetattr(STDIN_FILENO, &saved);
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    put("\033[?1049h\033[2J\033[?25l\033[?1003h\033[?1006h" + at(61, 13) + "X    0  Y    0");

    int col = 0, row = 0;  // the cursor cell drawn, 0 before the first report
    std::string pending;   // an unfinished report at the end of the last read
    char buf[4096];
    bool quit = false;
    while (!quit) {
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        int new_col = col, new_row = row;
        std::size_t i = 0;
        while (i < pending.size()) {
            if (pending[i] == 'q') {
                quit = true;
                ++i;
                continue;
            }
            if (pending.compare(i, 3, "\033[<") != 0) {
                if (pending.size() - i < 3 && pending[i] == '\033') break;  // may be a report's start
                ++i;
                continue;
            }
            const std::size_t end = pending.find_first_of("Mm", i);
            if (end == std::string::npos) break;
            int b = 0, x = 0, y = 0;
            if (std::sscanf(pending.c_str() + i + 3, "%d;%d;%d", &b, &x, &y) == 3 && x >= 1 && y >= 1 && x <= 80 &&
                y <= 25) {
                if (each && (x != new_col || y != new_row)) put(move(new_col, new_row, x, y));
                new_col = x;
                new_row = y;
            }
            i = end + 1;
        }
        pending.erase(0, i);
        if (new_col == col && new_row == row) continue;
        if (!each) put(move(col, row, new_col, new_row));
        col = new_col;
        row = new_row;
    }
    put("\033[?1006l\033[?1003l\033[?25h\033[?1049l");
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
