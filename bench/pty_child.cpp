// Runs a program in a pseudo-terminal (forkpty), keeps and models its output, and answers
// the terminal queries a full-screen program sends at start-up.
#include "pty_child.h"

#include "host/terminal/code_page_437.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {
// The model keeps this fixed size, with cells stored row by row and rows and columns counted from
// 1, so row 2, column 3 is index 82.
constexpr int kCols = 80, kRows = 25;

// An empty field becomes 0, so "5;;7" gives 5, 0, 7, while an empty string gives no elements at
// all; csi() relies on both to fall back to defaults.
std::vector<int> numbers(const std::string& params) {
    std::vector<int> v;
    std::stringstream s(params);
    for (std::string p; std::getline(s, p, ';');) v.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
    return v;
}
}  // namespace

ScreenModel::ScreenModel() : cells_(kCols * kRows, U' ') {}

void ScreenModel::put(char32_t c) {
    // After a write to column 80, col_ rests at 81 and the row changes only when another character
    // comes, so a full line followed by CR LF moves down one row, not two. On the bottom row
    // nothing scrolls: the text wraps onto row 25 again.
    if (col_ > kCols) {  // pending wrap
        col_ = 1;
        if (row_ < kRows) ++row_;
    }
    cells_[static_cast<std::size_t>((row_ - 1) * kCols + (col_ - 1))] = c;
    ++col_;
}

void ScreenModel::csi(const std::string& params, char final) {
    // Sequences with a private prefix are dropped whole, since their final letter could otherwise
    // be taken for one of the drawing commands below.
    if (!params.empty() && (params[0] == '?' || params[0] == '>' || params[0] == '<' || params[0] == '=')) return;
    auto v = numbers(params);
    // A missing or zero parameter takes the default, so a bare H goes to 1,1 and "0C" still moves
    // one column.
    auto arg = [&](std::size_t i, int dflt) { return i < v.size() && v[i] != 0 ? v[i] : dflt; };
    auto clamp = [](int x, int lo, int hi) { return x < lo ? lo : x > hi ? hi : x; };
    auto erase = [&](int from, int to) {
        for (int i = from; i < to; ++i) cells_[static_cast<std::size_t>(i)] = U' ';
    };
    // col_ can be 81 while a wrap is pending; capping it keeps the index in the same row, such as
    // 159 for row 2 instead of 160.
    int here = (row_ - 1) * kCols + (std::min(col_, kCols) - 1);
    switch (final) {
    case 'H': case 'f': row_ = clamp(arg(0, 1), 1, kRows); col_ = clamp(arg(1, 1), 1, kCols); break;
    case 'A': row_ = clamp(row_ - arg(0, 1), 1, kRows); break;
    case 'B': row_ = clamp(row_ + arg(0, 1), 1, kRows); break;
    case 'C': col_ = clamp(col_ + arg(0, 1), 1, kCols); break;
    case 'D': col_ = clamp(col_ - arg(0, 1), 1, kCols); break;
    case 'G': case '`': col_ = clamp(arg(0, 1), 1, kCols); break;
    case 'd': row_ = clamp(arg(0, 1), 1, kRows); break;
    case 'J': {
        int mode = v.empty() ? 0 : v[0];
        // erase() excludes its upper bound, which is why mode 1, up to and including the cursor,
        // passes here + 1.
        if (mode == 0) erase(here, kCols * kRows);
        else if (mode == 1) erase(0, here + 1);
        else erase(0, kCols * kRows);
        break;
    }
    case 'K': {
        int mode = v.empty() ? 0 : v[0];
        int start = (row_ - 1) * kCols;
        if (mode == 0) erase(here, start + kCols);
        else if (mode == 1) erase(start, here + 1);
        else erase(start, start + kCols);
        break;
    }
    // Cut off at the row's end: from column 78 a count of 10 clears columns 78 to 80 only.
    case 'X': erase(here, std::min(here + arg(0, 1), (row_ - 1) * kCols + kCols)); break;
    default: break;  // attributes, modes, scrolling regions: not modelled
    }
}

// The parser state, seq_ and the partial UTF-8 value live in members, so a sequence or character
// split between two reads resumes in the next call.
void ScreenModel::feed(const std::string& bytes) {
    for (unsigned char b : bytes) {
        switch (state_) {
        case State::kText:
            // Each continuation byte adds six bits to what the lead byte left: E2 94 80 goes 0x02,
            // 0x94, 0x2500, and is drawn once the count reaches zero.
            if (utf8_more_ > 0 && (b & 0xC0) == 0x80) {
                utf8_ = (utf8_ << 6) | (b & 0x3F);
                if (--utf8_more_ == 0) put(utf8_);
            } else if (b == 0x1B) {
                state_ = State::kEsc;
                seq_.clear();
            } else if (b == '\r') {
                col_ = 1;
            } else if (b == '\n') {
                if (row_ < kRows) ++row_;
            } else if (b == '\b') {
                if (col_ > 1) --col_;
            } else if (b >= 0xF0) {
                utf8_ = b & 0x07, utf8_more_ = 3;
            } else if (b >= 0xE0) {
                utf8_ = b & 0x0F, utf8_more_ = 2;
            } else if (b >= 0xC0) {
                utf8_ = b & 0x1F, utf8_more_ = 1;
            } else if (b >= 0x20 && b < 0x7F) {
                put(b);
            }
            break;
        case State::kEsc:
            if (b == '[') state_ = State::kCsi;
            else if (b == ']') state_ = State::kOsc;
            else if (b == '7') saved_col_ = col_, saved_row_ = row_, state_ = State::kText;
            else if (b == '8') col_ = saved_col_, row_ = saved_row_, state_ = State::kText;
            else if (b >= 0x20 && b <= 0x2F) state_ = State::kEscOther;  // charset designations
            else state_ = State::kText;
            break;
        case State::kEscOther:
            // The one byte after the intermediate is swallowed, so the B of ESC ( B does not
            // appear as text.
            state_ = State::kText;
            break;
        case State::kOsc:
            // OSC strings end with BEL or with ESC \, whose ESC is skipped like the payload.
            if (b == 0x07 || b == '\\') state_ = State::kText;
            break;
        case State::kCsi:
            if (b >= 0x40 && b <= 0x7E) {
                // CSI ... $ p and the like carry an intermediate: they are queries, not drawing.
                if (seq_.find('$') == std::string::npos && seq_.find(' ') == std::string::npos) csi(seq_, static_cast<char>(b));
                state_ = State::kText;
            } else {
                seq_ += static_cast<char>(b);
            }
            break;
        }
    }
}

// Only the right edge is clipped, so the result may hold fewer than count characters; col must be
// at least 1 and row within 1 to 25.
std::string ScreenModel::text(int col, int row, int count) const {
    std::string out;
    for (int c = col; c < col + count && c <= kCols; ++c) host::terminal::append_utf8(out, cells_[static_cast<std::size_t>((row - 1) * kCols + (c - 1))]);
    return out;
}

PtyChild::PtyChild(const std::vector<std::string>& argv, Options options) : options_(options) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(options.cols);
    ws.ws_row = static_cast<unsigned short>(options.rows);
    std::vector<char*> a;
    // The pointers borrow argv's strings, and execvp needs the list to end in a null pointer.
    for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        // Done in the child before exec, so the program never runs with the terminal's line
        // editing or echo on.
        if (options.raw) {
            termios t{};
            tcgetattr(0, &t);
            cfmakeraw(&t);
            tcsetattr(0, TCSANOW, &t);
        }
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        // LC_ALL would override the LANG set above.
        unsetenv("LC_ALL");
        unsetenv("TMUX");
        unsetenv("COLORTERM");
        unsetenv("NO_COLOR");
        execvp(a[0], a.data());
        std::perror("exec");
        // _exit skips the exit handlers and stdio buffers copied from the parent. The perror text
        // goes to the pseudo-terminal, so it turns up in output_.
        _exit(127);
    }
    // pump() reads until nothing is left, which would block on an ordinary descriptor.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyChild::~PtyChild() {
    // Must come before the close, because stop() still reads from master_.
    stop();
    if (master_ >= 0) close(master_);
}

std::size_t PtyChild::pump(std::chrono::microseconds timeout) {
    pollfd p{master_, POLLIN, 0};
    // Rounded up, so 1 us waits 1 ms; rounding down to 0 would make wait_for() spin near its
    // deadline.
    int ms = static_cast<int>((timeout.count() + 999) / 1000);
    if (poll(&p, 1, ms) <= 0) return 0;
    std::size_t total = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) break;
        std::string fresh(buf, static_cast<std::size_t>(n));
        total += fresh.size();
        bytes_read_ += fresh.size();
        output_ += fresh;
        screen_.feed(fresh);
        if (options_.answer_queries) answer(fresh);
    }
    return total;
}

// The deadline is checked only between pumps, so the call can overrun timeout by up to about one
// quiet period.
std::size_t PtyChild::drain(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t total = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t n = pump(quiet);
        if (n == 0) break;
        total += n;
    }
    return total;
}

void PtyChild::write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (errno == EAGAIN) {
            // The descriptor is non-blocking, so a full buffer is waited out in steps of 100 ms;
            // other errors drop the remaining bytes.
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 100);
        } else {
            return;
        }
    }
}

void PtyChild::resize_signal() {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(options_.cols);
    ws.ws_row = static_cast<unsigned short>(options_.rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    // Sent explicitly because setting an unchanged size raises no signal by itself.
    kill(pid_, SIGWINCH);
}

// Answers xterm would give: every mouse mode asked about is known and reset, no pixel size.
void PtyChild::answer(const std::string& fresh) {
    // An unfinished sequence from the last read goes in front, so "ESC [ ?10" followed by "00$p"
    // is recognised as one query.
    std::string s = query_tail_ + fresh;
    query_tail_.clear();
    std::string reply;
    std::size_t i = 0;
    while ((i = s.find('\x1b', i)) != std::string::npos) {
        std::size_t j = i + 1;
        if (j >= s.size()) {
            query_tail_ = s.substr(i);
            break;
        }
        if (s[j] != '[') {
            ++i;
            continue;
        }
        ++j;
        while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
        if (j >= s.size()) {
            query_tail_ = s.substr(i);
            break;
        }
        std::string body = s.substr(i + 2, j - i - 2);
        char final = s[j];
        if (final == 'p' && body.size() > 2 && body[0] == '?' && body.back() == '$') {
            // The trailing $ is replaced by the state, 2 for reset: "?1000$" is answered with
            // "?1000;2$y".
            reply += "\x1b[" + body.substr(0, body.size() - 1) + ";2$y";
        } else if (final == 'c' && (body.empty() || body == "0")) {
            reply += "\x1b[?62;22c";
        } else if (final == 'n' && body == "6") {
            reply += "\x1b[1;1R";
        }
        i = j + 1;
    }
    if (!reply.empty()) write(reply);
}

std::uint64_t PtyChild::cpu_us() const {
    // schedstat counts nanoseconds on the CPU; stat's clock ticks are the fallback.
    std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
    std::uint64_t ns = 0;
    if (sched >> ns) return ns / 1000;
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name may itself contain spaces or parentheses, so fields are counted from after
    // the last ')', where field 3 begins.
    std::stringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    std::uint64_t utime = 0, stime = 0;
    for (int k = 3; k <= 15 && rest >> field; ++k) {
        if (k == 14) utime = std::stoull(field);
        if (k == 15) stime = std::stoull(field);
    }
    // Multiplying first keeps the precision: 7 ticks at 100 per second give 70,000 us.
    return (utime + stime) * 1'000'000 / static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK));
}

int PtyChild::stop() {
    // Makes a second call, such as the destructor's, harmless: kill() with -1 would signal every
    // process it may.
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int k = 0; k < 500; ++k) {  // up to 5 s, reading output so the program can finish
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A program that SIGTERM itself kills also gives -1; only one that exits normally
            // yields a status.
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        pump(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so this blocking wait ends and reaps the child.
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

}  // namespace bench
