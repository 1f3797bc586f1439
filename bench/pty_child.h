// A program run in a pseudo-terminal for the benchmarks: its output is kept, applied to a
// small model of an 80 x 25 screen, and the terminal queries it sends are answered as xterm
// answers them (DECRQM for the mouse modes, DA1, the cursor position).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

// Enough of a VT100 to follow a full-screen program: cursor addressing, erasing and
// printable text (UTF-8); attributes and modes are ignored.
class ScreenModel {
public:
    ScreenModel();
    void feed(const std::string& bytes);
    // The characters of a row (1-based) from col, count cells long, as UTF-8.
    std::string text(int col, int row, int count) const;

private:
    void put(char32_t c);
    void csi(const std::string& params, char final);

    std::vector<char32_t> cells_;
    int col_ = 1, row_ = 1;
    int saved_col_ = 1, saved_row_ = 1;
    enum class State { kText, kEsc, kCsi, kEscOther, kOsc } state_ = State::kText;
    std::string seq_;
    char32_t utf8_ = 0;
    int utf8_more_ = 0;
};

class PtyChild {
public:
    struct Options {
        bool raw = false;           // put the terminal in raw mode before the program starts
        bool answer_queries = true;
        int cols = 80, rows = 25;
    };

    PtyChild(const std::vector<std::string>& argv, Options options);
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;
    ~PtyChild();

    // Reads what the program wrote, waiting up to timeout for the first bytes; returns the
    // number of bytes read (0 when nothing came in time).
    std::size_t pump(std::chrono::microseconds timeout);
    // Pumps until pred holds, or false after timeout.
    template <class Pred>
    bool wait_for(Pred pred, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!pred()) {
            auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return false;
            pump(std::chrono::duration_cast<std::chrono::microseconds>(left));
        }
        return true;
    }
    // Pumps until the program has been silent for quiet; returns the bytes read meanwhile.
    std::size_t drain(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

    void write(const std::string& bytes);
    // Same size again with SIGWINCH: a program then repaints its whole screen.
    void resize_signal();

    // CPU time the program has used so far (user + system), in microseconds.
    std::uint64_t cpu_us() const;
    // Ends the program (SIGTERM, then SIGKILL); returns its exit status or -1.
    int stop();

    pid_t pid() const { return pid_; }
    const ScreenModel& screen() const { return screen_; }
    std::uint64_t bytes_read() const { return bytes_read_; }
    const std::string& output() const { return output_; }

private:
    void answer(const std::string& fresh);

    Options options_;
    int master_ = -1;
    pid_t pid_ = -1;
    ScreenModel screen_;
    std::string output_;
    std::uint64_t bytes_read_ = 0;
    std::string query_tail_;  // an incomplete query at the end of the last read
};

}  // namespace bench
