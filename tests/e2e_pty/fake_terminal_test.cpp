// mousetest in a pseudo-terminal, with the test as the terminal: it answers (or not) the
// DECRQM and DA1 queries, and reads back what the program sends. Waits are bounded polls.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

class FakeTerminal {
public:
    FakeTerminal() {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 25;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            unsetenv("COLORTERM");
            unsetenv("NO_COLOR");
            execl(MOUSETEST_BINARY, MOUSETEST_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~FakeTerminal() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    // Reads until text has been sent (true) or the time is up or the program is gone.
    bool read_until(const std::string& text, std::chrono::milliseconds limit = 10s) {
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (output_.find(text, from_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up || !read_some(20)) return false;
        }
        from_ = output_.find(text, from_) + text.size();
        return true;
    }
    void send(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Reads everything up to the program's end and returns its wait status.
    int wait_exit() {
        const auto give_up = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < give_up && read_some(20)) {
        }
        int status = -1;
        if (waitpid(pid_, &status, 0) == pid_) exited_ = true;
        return status;
    }
    const std::string& output() const { return output_; }

private:
    // False once the terminal's far end is closed.
    bool read_some(int timeout_ms) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) <= 0) return true;
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;  // EIO: every descriptor of the program's side is closed
        output_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    std::string output_;
    std::size_t from_ = 0;
};

constexpr const char* kQueries = "\033[?1000$p\033[?1003$p\033[?1006$p\033[?1016$p\033[c";

}  // namespace

TEST(FakeTerminal, RefusedMouseReportingSaysMouseNotInstalledAfterRestoring) {
    FakeTerminal t;
    ASSERT_TRUE(t.read_until(kQueries));
    t.send("\033[?1000;2$y\033[?1003;0$y\033[?1006;2$y\033[?1016;0$y\033[?64;1;2;22c");
    const int status = t.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string& out = t.output();
    EXPECT_EQ(out.find("\033[?1003h"), std::string::npos) << "no mouse mode is set";
    // Both lines come after the terminal has left the alternate screen (xterm's rmcup).
    const std::size_t left = out.rfind("\033[?1049l");
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(out.find("mousetest: the terminal does not report the mouse (mode 1003 not supported)\r\n", left),
              std::string::npos);
    EXPECT_NE(out.find(" Mouse not installed\r\n", left), std::string::npos);
}

TEST(FakeTerminal, SilentTerminalGetsTrackingWithSgrAndKeysTypedMeanwhileCount) {
    FakeTerminal t;
    ASSERT_TRUE(t.read_until(kQueries));
    t.send("q");  // typed while the program waits for answers that never come
    ASSERT_TRUE(t.read_until("\033[?1003h\033[?1006h", 5s));
    const int status = t.wait_exit();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "q ends the program once the main screen is up";
    const std::string& out = t.output();
    EXPECT_EQ(out.find("\033[?1016h"), std::string::npos) << "pixels only where confirmed";
    EXPECT_NE(out.rfind("\033[?1006l\033[?1003l"), std::string::npos);
}
