// mousetest end to end in tmux: the built binary in a detached 80 x 25 session on a private
// socket, input sent as exact bytes, the screen read back with capture-pane. Every check
// waits for its effect with a bounded timeout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;  // the splash alone takes 2.5 s; a loaded CI machine is slow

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

// A private temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "mousetest-e2e-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class Tmux {
public:
    explicit Tmux(const std::string& command) : socket_((dir_.path() / "tmux.sock").string()) {
        // remain-on-exit is set before the pane starts, so its exit status is kept.
        tmux("-f /dev/null start-server \\; set -g remain-on-exit on \\; new-session -d -x 80 -y 25 '" +
             command + "'");
    }
    ~Tmux() { tmux("kill-server"); }

    std::string tmux(const std::string& args) const {
        return run_shell("tmux -S '" + socket_ + "' " + args + " 2>/dev/null");
    }
    std::vector<std::string> screen() const {
        std::vector<std::string> rows;
        std::istringstream in(tmux("capture-pane -p"));
        for (std::string line; std::getline(in, line);) rows.push_back(line);
        rows.resize(25);
        return rows;
    }
    // Characters of a row (1-based) from col (1-based), count long; the screen is UTF-8.
    std::string text(int col, int row, int count) const { return cells(screen()[static_cast<std::size_t>(row - 1)], col, count); }
    bool shows(const std::string& text) const {
        for (const auto& row : screen())
            if (row.find(text) != std::string::npos) return true;
        return false;
    }
    std::string display(const std::string& format) const {
        std::string s = tmux("display -p '" + format + "'");
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Exact bytes to the program, as a terminal would send them.
    void send(const std::string& bytes) const {
        std::string hex;
        char b[4];
        for (unsigned char c : bytes) {
            std::snprintf(b, sizeof b, "%02x ", c);
            hex += b;
        }
        tmux("send-keys -H " + hex);
    }
    bool dead() const { return display("#{pane_dead}") == "1"; }
    pid_t pid() const { return static_cast<pid_t>(std::atoi(display("#{pane_pid}").c_str())); }
    // Mouse any-event tracking, SGR reports, alternate screen: "000" once all are off.
    std::string modes() const { return display("#{mouse_any_flag}#{mouse_sgr_flag}#{alternate_on}"); }

    static std::string cells(const std::string& line, int col, int count) {
        // Skips col - 1 UTF-8 characters, then takes count of them.
        std::size_t i = 0;
        auto next = [&] {
            ++i;
            while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
        };
        for (int c = 1; c < col && i < line.size(); ++c) next();
        const std::size_t from = i;
        for (int c = 0; c < count && i < line.size(); ++c) next();
        return line.substr(from, i - from);
    }

private:
    TempDir dir_;
    std::string socket_;
};

bool eventually(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + kTimeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);  // between two looks, not a wait for the effect
    }
    return true;
}

// The first child process of pid.
pid_t child_of(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = 0;
    f >> child;
    return static_cast<pid_t>(child);
}

std::string sgr_report(int cb, int col, int row, char final) {
    return "\033[<" + std::to_string(cb) + ';' + std::to_string(col) + ';' + std::to_string(row) + final;
}

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed: the end-to-end tests did not run";
    }
    // Starts mousetest from a shell that stays after it and says how it ended (tmux 3.3
    // sometimes misses its pane process's exit, so #{pane_dead_status} is not relied on),
    // and waits for the main screen's range panel.
    std::unique_ptr<Tmux> start_main_screen() {
        auto t = std::make_unique<Tmux>(std::string("printf \"before\\n\"; ") + MOUSETEST_BINARY +
                                        "; echo status=$?; exec sleep 600");
        EXPECT_TRUE(eventually([&] { return t->text(60, 8, 15) == "X    0  TO  632"; }))
            << "main screen did not appear";
        return t;
    }
    // The program ended with this status and gave the terminal back as it was: mouse
    // reporting and the alternate screen off, the cursor shown, the shell's screen back.
    static void expect_ended(Tmux& t, int status) {
        const std::string said = "status=" + std::to_string(status);
        ASSERT_TRUE(eventually([&] { return t.shows(said); })) << "expected " << said;
        EXPECT_EQ(t.modes(), "000") << said;
        EXPECT_EQ(t.display("#{cursor_flag}"), "1") << said;
        EXPECT_EQ(t.text(1, 1, 6), "before") << said;
    }
};

TEST_F(EndToEnd, SplashThenMainScreen) {
    Tmux t(MOUSETEST_BINARY);
    EXPECT_TRUE(eventually([&] { return t.shows("VER. 6.56"); })) << "no splash";
    EXPECT_TRUE(eventually([&] { return t.text(60, 8, 15) == "X    0  TO  632"; }));
    EXPECT_EQ(t.text(60, 9, 15), "Y    0  TO  192");
    EXPECT_EQ(t.text(1, 1, 2), "╔═");
    EXPECT_EQ(t.modes(), "111");
}

TEST_F(EndToEnd, PointerReportsMoveThePositionPanel) {
    auto t = start_main_screen();
    t->send(sgr_report(35, 10, 5, 'M'));
    EXPECT_TRUE(eventually([&] { return t->text(61, 13, 14) == "X   72  Y   32"; })) << t->text(61, 13, 14);
    t->send(sgr_report(35, 80, 25, 'M'));
    EXPECT_TRUE(eventually([&] { return t->text(61, 13, 14) == "X  632  Y  192"; })) << t->text(61, 13, 14);
    // The legacy encoding: CSI M, then button, column and row each plus 32.
    t->send("\033[M" + std::string{char(32 + 35), char(32 + 20), char(32 + 6)});
    EXPECT_TRUE(eventually([&] { return t->text(61, 13, 14) == "X  152  Y   40"; })) << t->text(61, 13, 14);
}

TEST_F(EndToEnd, ClickOnExitEndsWithStatusZero) {
    auto t = start_main_screen();
    // Move, press and release in one write: the program, polling the buttons, still sees
    // the click.
    t->send(sgr_report(35, 40, 18, 'M') + sgr_report(0, 40, 18, 'M') + sgr_report(0, 40, 18, 'm'));
    expect_ended(*t, 0);
}

TEST_F(EndToEnd, QEndsWithStatusZero) {
    auto t = start_main_screen();
    t->send("q");
    expect_ended(*t, 0);
}

TEST_F(EndToEnd, SignalsRestoreTheTerminalAndEndTheProgram) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        auto t = start_main_screen();
        const pid_t program = child_of(t->pid());
        ASSERT_GT(program, 0);
        kill(program, sig);
        expect_ended(*t, 128 + sig);  // it dies of the signal
    }
}

TEST_F(EndToEnd, ResizedTerminalIsClippedThenRepaintedInFull) {
    auto t = start_main_screen();
    t->tmux("resize-window -x 60 -y 20");
    ASSERT_TRUE(eventually([&] { return t->display("#{pane_width}x#{pane_height}") == "60x20"; }));
    EXPECT_TRUE(eventually([&] { return t->text(57, 8, 4) == "│  X"; })) << t->text(50, 8, 11);
    // What the smaller terminal cut off comes back once it is large again.
    t->tmux("resize-window -x 100 -y 30");
    EXPECT_TRUE(eventually([&] { return t->text(60, 8, 15) == "X    0  TO  632"; })) << t->text(50, 8, 30);
    EXPECT_EQ(t->text(80, 1, 1), "╗");
    EXPECT_EQ(t->text(1, 25, 2), "╚═");
    EXPECT_EQ(t->text(81, 8, 20).find_first_not_of(' '), std::string::npos) << "nothing beyond the 80 x 25 screen";
    t->send("q");
    expect_ended(*t, 0);
}

// "Read Btn. & Pos." shows "Position" blinking (attribute 140): the idle program's waits
// wake for the blink and the word comes and goes.
TEST_F(EndToEnd, BlinkingTextBlinksWhileTheProgramWaits) {
    auto t = start_main_screen();
    t->send(sgr_report(35, 40, 6, 'M') + sgr_report(0, 40, 6, 'M') + sgr_report(0, 40, 6, 'm'));
    ASSERT_TRUE(eventually([&] { return t->text(64, 12, 8) == "Position"; }));
    EXPECT_TRUE(eventually([&] { return t->text(64, 12, 8) == "        "; })) << "blinks off";
    EXPECT_TRUE(eventually([&] { return t->text(64, 12, 8) == "Position"; })) << "and on again";
    t->send("q");
    expect_ended(*t, 0);
}

TEST_F(EndToEnd, CtrlCIsAKeyNotASignal) {
    auto t = start_main_screen();
    t->send("\003");
    t->send(sgr_report(35, 10, 5, 'M'));
    EXPECT_TRUE(eventually([&] { return t->text(61, 13, 14) == "X   72  Y   32"; })) << "still running";
    EXPECT_FALSE(t->dead());
}

// Not inside tmux: standard output goes to a file.
TEST(EndToEndNoTerminal, StandardOutputNotATerminal) {
    TempDir dir;
    const fs::path out = dir.path() / "out", err = dir.path() / "err";
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        execl(MOUSETEST_BINARY, MOUSETEST_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    auto slurp = [](const fs::path& p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    EXPECT_EQ(slurp(out), " Display Card Text Mode Error\n");
    EXPECT_EQ(slurp(err), "mousetest: standard output is not a terminal\n");
}

}  // namespace
