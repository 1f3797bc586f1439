#include "support/tmux_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

namespace {

// The command as one single-quoted shell word.
std::string quoted(const std::string& s) {
    // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped
    // quote and reopens it: a'b becomes 'a'\''b'.
    std::string out = "'";
    for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs command once the descriptor returned is closed, by the test or by its end however it
// comes (a test killed at its timeout runs no destructor). The watcher leaves the test's process
// tree, which a timeout ends whole, and holds none of the test's descriptors but its pipe.
int run_at_end(const std::string& command) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const char* const cmd = command.c_str();
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != fds[0]) close(fd);
        char byte;
        ssize_t n = 0;
        while ((n = read(fds[0], &byte, 1)) > 0 || (n < 0 && errno == EINTR)) {
        }
        execl("/bin/sh", "sh", "-c", cmd, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return fds[1];
}

}  // namespace

std::string run_shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    // The condition is looked at before the clock, so even a zero timeout gets one look.
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // between two looks
    }
    return true;
}

TmuxSession::TmuxSession(const std::string& command, int cols, int rows)
    : socket_((dir_.path() / "tmux.sock").string()),
      end_watch_fd_(run_at_end("tmux -S " + testing_support::quoted(socket_) + " kill-server")) {
    // remain-on-exit is set before the pane starts, so its exit status is kept.
    tmux("-f /dev/null start-server \\; set -g remain-on-exit on \\; new-session -d -x " +
         std::to_string(cols) + " -y " + std::to_string(rows) + " " + quoted(command));
}

TmuxSession::~TmuxSession() {
    tmux("kill-server");
    if (end_watch_fd_ >= 0) close(end_watch_fd_);
}

std::string TmuxSession::tmux(const std::string& args) const {
    // The program in the pane runs under a UTF-8 locale, whatever the test was started with.
    return run_shell("LC_ALL= LC_CTYPE= LANG=C.UTF-8 tmux -S " + quoted(socket_) + " " + args + " 2>/dev/null");
}

std::vector<std::string> TmuxSession::screen() const {
    std::vector<std::string> rows;
    std::istringstream in(tmux("capture-pane -p"));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    // Padding or cutting to 25 keeps the index in text() valid for rows 1 to 25, even when tmux
    // printed nothing.
    rows.resize(25);
    return rows;
}

std::string TmuxSession::text(int col, int row, int count) const {
    return cells(screen()[static_cast<std::size_t>(row - 1)], col, count);
}

bool TmuxSession::shows(const std::string& text) const {
    for (const auto& row : screen())
        if (row.find(text) != std::string::npos) return true;
    return false;
}

std::string TmuxSession::display(const std::string& format) const {
    std::string s = tmux("display -p " + quoted(format));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

void TmuxSession::send(const std::string& bytes) const {
    std::string hex;
    char b[4];
    // Unsigned, because a negative char would print as ffffff80 rather than 80. ESC [ A becomes
    // "1b 5b 41 ".
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x ", c);
        hex += b;
    }
    tmux("send-keys -H " + hex);
}

pid_t TmuxSession::pid() const { return static_cast<pid_t>(std::atoi(display("#{pane_pid}").c_str())); }

std::string TmuxSession::cells(const std::string& line, int col, int count) {
    std::size_t i = 0;
    auto next = [&] {
        // Bytes of the form 10xxxxxx continue a character, so a three-byte line glyph counts as
        // one column.
        ++i;
        while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
    };
    for (int c = 1; c < col && i < line.size(); ++c) next();
    const std::size_t from = i;
    for (int c = 0; c < count && i < line.size(); ++c) next();
    return line.substr(from, i - from);
}

}  // namespace testing_support
