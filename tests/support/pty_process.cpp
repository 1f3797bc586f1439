/*
 * Starts a child on the slave side of a pseudo-terminal and drives it from the master side. Both
 * constructors go through start, which forks. Output arrives in pump, which appends it to the kept
 * text, feeds the screen model and answers queries, so the waits built on it keep all three
 * current. A read that ends or fails for good sets closed_, which stops further pumping;
 * collecting the child sets pid_ to -1. The free functions at the end add up per-thread counters
 * from /proc.
 */
#include "support/pty_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {

using Clock = std::chrono::steady_clock;
// How long wait_for pumps the terminal before it looks at its condition again.
constexpr std::chrono::microseconds kPredicateSlice{10'000};

PtyProcess::PtyProcess(const std::vector<std::string>& argv, Options options)
    : options_(options), screen_(options.cols, options.rows) {
    start([&argv] {
        std::vector<char*> a;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        // LC_ALL and LC_CTYPE take precedence over LANG, so values inherited from the test's
        // environment would undo the line above.
        for (const char* name : {"LC_ALL", "LC_CTYPE", "TMUX", "TMUX_PANE", "COLORTERM", "NO_COLOR"}) unsetenv(name);
        execvp(a[0], a.data());
        std::perror("exec");
        // _exit rather than exit: the forked copy must not run the test's exit handlers or flush
        // its stdio buffers a second time.
        _exit(127);
    });
}

PtyProcess::PtyProcess(const std::function<void()>& child, Options options)
    : options_(options), screen_(options.cols, options.rows) {
    start([&child] {
        child();
        _exit(0);
    });
}

void PtyProcess::start(const std::function<void()>& in_child) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(options_.cols);
    ws.ws_row = static_cast<unsigned short>(options_.rows);
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    tcgetattr(master_, &initial_);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // If the child kept a copy of the master, closing it in the test would not hang up the
        // terminal.
        close(master_);
        if (login_tty(slave) != 0) _exit(126);
        if (options_.raw) {
            termios t{};
            tcgetattr(STDIN_FILENO, &t);
            cfmakeraw(&t);
            tcsetattr(STDIN_FILENO, TCSANOW, &t);
        }
        in_child();
        _exit(0);
    }
    // The master reports the end of the program's side only when no slave descriptor is left open,
    // this process's included. With held_open, the program's exit alone therefore does not set
    // closed_.
    if (options_.held_open) {
        held_slave_ = slave;
        fcntl(held_slave_, F_SETFD, FD_CLOEXEC);
    } else {
        close(slave);
    }
    // pump reads until nothing is left and write sends what fits; on a blocking master either
    // could stall past its timeout.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyProcess::~PtyProcess() {
    // A child already collected has pid_ -1 and must not be signalled: its number may belong to
    // another process by then.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (held_slave_ >= 0) close(held_slave_);
}

std::size_t PtyProcess::pump(std::chrono::microseconds timeout) {
    if (closed_) return 0;
    pollfd p{master_, POLLIN, 0};
    // To the microsecond: a benchmark reads between reports a fraction of a millisecond apart.
    const auto us = std::max<std::int64_t>(timeout.count(), 0);
    // Split for ppoll: 1,500,000 us becomes 1 s and 500,000,000 ns.
    const timespec wait{static_cast<time_t>(us / 1'000'000), static_cast<long>(us % 1'000'000) * 1000};
    if (ppoll(&p, 1, &wait, nullptr) <= 0) return 0;
    std::size_t total = 0;
    char buf[65536];
    // Reads until the terminal is empty, so one call can return more than a buffer holds. EAGAIN
    // is the ordinary way out; bytes read before the far side closed still count in the result.
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // EIO: every descriptor of the program's side is closed.
            if (n == 0 || errno != EAGAIN) closed_ = true;
            break;
        }
        const std::string fresh(buf, static_cast<std::size_t>(n));
        total += fresh.size();
        output_ += fresh;
        screen_.feed(fresh);
        if (options_.answers == Answers::kXterm) answer(fresh);
    }
    return total;
}

bool PtyProcess::wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The condition is tested before the time and closed_, so output from the last pump can still
    // satisfy it.
    while (!pred()) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero() || closed_) return false;
        // In short slices: the condition may come true with nothing written to the terminal.
        pump(std::min(std::chrono::duration_cast<std::chrono::microseconds>(left), kPredicateSlice));
    }
    return true;
}

bool PtyProcess::read_until(const std::string& text, std::chrono::milliseconds timeout) {
    std::size_t at = std::string::npos;
    if (!wait_for([&] { return (at = output_.find(text, found_)) != std::string::npos; }, timeout)) return false;
    // The next search starts after this match: with "abcabc" written, two calls for "abc" leave
    // found_ at 3, then 6, and a third waits for new output. A failed call leaves it unchanged.
    found_ = at + text.size();
    return true;
}

std::size_t PtyProcess::drain(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t total = 0;
    while (Clock::now() < deadline) {
        const std::size_t n = pump(quiet);
        if (n == 0) break;
        total += n;
    }
    return total;
}

bool PtyProcess::write(const std::string& bytes, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // The terminal may take only part of the bytes, so done carries the position. The time
        // limit matters only when a write makes no progress.
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR) && Clock::now() < deadline) {
            pollfd p{master_, POLLOUT, 0};
            poll(&p, 1, 10);
        } else {
            return false;
        }
    }
    return true;
}

void PtyProcess::resize(int cols, int rows) {
    options_.cols = cols;
    options_.rows = rows;
    screen_.resize(cols, rows);
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &ws);
    // The kernel signals a size change by itself, but not when the size is the same; this covers
    // that case.
    kill(pid_, SIGWINCH);
}

termios PtyProcess::attributes() const {
    // On the master, the terminal's settings are those of its program side.
    termios t{};
    tcgetattr(master_, &t);
    return t;
}

std::size_t PtyProcess::unread_input() const {
    int n = 0;
    if (held_slave_ < 0) return 0;
    // With line editing on, only whole lines are counted: a mouse report has no line end.
    termios t{};
    tcgetattr(held_slave_, &t);
    t.c_lflag &= static_cast<tcflag_t>(~ICANON);
    // The setting is not put back, so attributes() shows line editing off after this call.
    tcsetattr(held_slave_, TCSANOW, &t);
    if (ioctl(held_slave_, FIONREAD, &n) != 0) return 0;
    return static_cast<std::size_t>(n);
}

int PtyProcess::shared_file_flags() const { return held_slave_ >= 0 ? fcntl(held_slave_, F_GETFL) : -1; }

int PtyProcess::wait_exit(std::chrono::milliseconds timeout) {
    return reap(timeout, true);
}

int PtyProcess::exit_code(std::chrono::milliseconds timeout) {
    const int status = wait_exit(timeout);
    // The wait status packs more than the exit code: a program exiting with 3 gives 768 here, and
    // WEXITSTATUS takes the 3 out.
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PtyProcess::wait_exit_unread(std::chrono::milliseconds timeout) {
    return reap(timeout, false);
}

int PtyProcess::reap(std::chrono::milliseconds timeout, bool reading) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (pid_ > 0) {
        // Looked at before the deadline, so even a zero timeout notices a child that has already
        // ended.
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || r < 0) {
            pid_ = -1;
            if (reading) pump(std::chrono::microseconds(0));  // what it wrote last
            return r < 0 ? -1 : status;
        }
        if (Clock::now() >= deadline) return -1;
        // Once closed_ is set, pump returns at once, and calling it here would spin; the short
        // sleep replaces it.
        if (reading && !closed_) {
            pump(std::chrono::milliseconds(10));
        } else {
            poll(nullptr, 0, 5);  // nothing to read: look for its end again soon
        }
    }
    return -1;
}

void PtyProcess::hang_up() {
    if (master_ >= 0) close(master_);
    master_ = -1;
    closed_ = true;
}

int PtyProcess::stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    // Output is still read during this wait, so a program blocked on a full terminal can finish
    // writing and exit.
    const int status = wait_exit(std::chrono::seconds(5));
    if (status != -1) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
}

// Answers xterm gives: every mouse mode asked about is known and reset, synchronized output
// is not known, no pixel size.
void PtyProcess::answer(const std::string& fresh) {
    // A query may be split between reads: a kept "ESC [ ? 1 0" followed by "0 0 $ p" is parsed as
    // one.
    const std::string s = query_tail_ + fresh;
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
        // The part between "ESC [" and the final byte: for mode 1000's query it is "?1000$", and
        // the reply repeats "?1000".
        const std::string body = s.substr(i + 2, j - i - 2);
        const char final = s[j];
        if (final == 'p' && body.size() > 2 && body[0] == '?' && body.back() == '$') {
            // xterm knows no synchronized output (2026).
            const std::string mode = body.substr(0, body.size() - 1);
            reply += "\x1b[" + mode + (mode == "?2026" ? ";0$y" : ";2$y");
        } else if (final == 'c' && (body.empty() || body == "0")) {
            reply += "\x1b[?62;22c";
        } else if (final == 'n' && body == "6") {
            // The cursor comes as column, row, but the report puts the row first. pump has already
            // fed this read to the screen.
            const auto [col, row] = screen_.cursor();
            reply += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "R";
        }
        i = j + 1;
    }
    if (!reply.empty()) write(reply);
}

namespace {

// The task ids of a process's threads.
std::vector<std::string> tasks(pid_t pid) {
    std::vector<std::string> ids;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') ids.push_back(dir + "/" + e->d_name);
        }
        closedir(d);
    }
    return ids;
}

}  // namespace

std::uint64_t process_cpu_us(pid_t pid) {
    // schedstat counts nanoseconds on the CPU, per thread.
    std::uint64_t ns = 0;
    for (const std::string& task : tasks(pid)) {
        std::ifstream sched(task + "/schedstat");
        std::uint64_t n = 0;
        if (sched >> n) ns += n;
    }
    // Divided after summing, so fractions add up: two threads of 600 ns each give 1 us, not 0.
    return ns / 1000;
}

std::uint64_t process_context_switches(pid_t pid) {
    std::uint64_t total = 0;
    for (const std::string& task : tasks(pid)) {
        std::ifstream status(task + "/status");
        for (std::string line; std::getline(status, line);) {
            // Each name must start the line. The first is also contained in the second, so a plain
            // search would not tell them apart.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::stoull(line.substr(line.find(':') + 1));
            }
        }
    }
    return total;
}

}  // namespace testing_support
