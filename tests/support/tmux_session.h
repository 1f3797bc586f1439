// The built binary in a detached 80 x 25 tmux session on a private socket: input sent as
// exact bytes, the screen read back with capture-pane, waits bounded by a timeout. The server
// ends with the session, or with the test's process however that ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testing_support {

// Output of a shell command.
std::string run_shell(const std::string& command);
bool have_tmux();
// Polls done until it holds or the timeout passes; a loaded CI machine is slow.
bool eventually(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));

class TmuxSession {
public:
    // Runs the shell command in the session's only pane, of cols x rows cells; the pane stays
    // after it ends.
    explicit TmuxSession(const std::string& command, int cols = 80, int rows = 25);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    std::string tmux(const std::string& args) const;
    // The first 25 rows of the pane (empty beyond it), UTF-8.
    std::vector<std::string> screen() const;
    // Characters of a row (1-based) from col (1-based), count long.
    std::string text(int col, int row, int count) const;
    bool shows(const std::string& text) const;
    std::string display(const std::string& format) const;
    // Exact bytes to the program, as a terminal would send them.
    void send(const std::string& bytes) const;
    bool dead() const { return display("#{pane_dead}") == "1"; }
    pid_t pid() const;
    // Mouse any-event tracking, SGR reports, alternate screen: "000" once all are off.
    std::string modes() const { return display("#{mouse_any_flag}#{mouse_sgr_flag}#{alternate_on}"); }
    const std::filesystem::path& dir() const { return dir_.path(); }

    // col - 1 UTF-8 characters skipped, then count of them.
    static std::string cells(const std::string& line, int col, int count);

private:
    TempDir dir_;
    std::string socket_;
    int end_watch_fd_;  // closed, by the destructor or the test's end, the server is ended
};

}  // namespace testing_support
