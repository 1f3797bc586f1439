// A program in a pseudo-terminal whose far end the caller plays: what the program writes is
// kept and applied to a screen model, the start-up queries are answered as xterm answers them
// (or not at all), and input is written as exact bytes. Every wait is bounded.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/screen_model.h"

namespace testing_support {

// CPU time a process has used so far (user + system, all its threads), in microseconds.
std::uint64_t process_cpu_us(pid_t pid);
// Voluntary plus involuntary context switches of a process so far, all its threads: each is a
// wakeup or a preemption.
std::uint64_t process_context_switches(pid_t pid);

class PtyProcess {
public:
    enum class Answers {
        kXterm,  // DECRQM: every mode asked about known and reset; DA1; the cursor position
        kNone,   // a terminal that answers nothing: the caller answers, late or never
    };
    struct Options {
        int cols = 80, rows = 25;
        bool raw = false;  // raw mode before the program starts
        Answers answers = Answers::kXterm;
        // The terminal stays open on this side too, as the user's shell keeps it: its input
        // outlives the program (see unread_input).
        bool held_open = false;
    };

    // Runs argv with TERM=xterm-256color and a UTF-8 locale.
    PtyProcess(const std::vector<std::string>& argv, Options options);
    // Runs child in a forked process on the terminal (its controlling terminal, on standard
    // input, output and error); the process exits with 0 when child returns.
    PtyProcess(const std::function<void()>& child, Options options);
    PtyProcess(const PtyProcess&) = delete;
    PtyProcess& operator=(const PtyProcess&) = delete;
    ~PtyProcess();

    // Reads what the program wrote, waiting up to timeout for the first bytes; the number of
    // bytes read (0 when nothing came in time or the program's side is closed).
    std::size_t pump(std::chrono::microseconds timeout);
    // Pumps until pred holds (true), or the time is up or the program's side closed (false).
    bool wait_for(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
    // Pumps until text has been written since the last text found this way.
    bool read_until(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Pumps until the program has been silent for quiet; the bytes read meanwhile.
    std::size_t drain(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);

    // Writes to the program's input; false when it was not all taken in time (a program that
    // stops reading fills the terminal's input buffer).
    bool write(const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // A new size, or the same again, with SIGWINCH to the program.
    void resize(int cols, int rows);

    // The terminal's settings as the program left them.
    termios attributes() const;
    // Bytes written to the program that nobody read, what the shell would read next (with
    // held_open; without it the terminal's input goes when the program's side closes).
    std::size_t unread_input() const;
    // Reads everything up to the program's end, then its wait status (-1 when it did not end
    // in time).
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The same, then its exit status: -1 when it did not end in time or a signal ended it.
    int exit_code(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The terminal goes away, as a closed window's does: its far end is closed (the program's
    // reads end, and its session gets SIGHUP). Nothing more is read from it.
    void hang_up();
    // Ends the program (SIGTERM, then SIGKILL); its exit status, or -1.
    int stop();
    // Waits for the program's end reading nothing, as a terminal that has stopped reading;
    // its wait status, or -1 when it did not end in time.
    int wait_exit_unread(std::chrono::milliseconds timeout);

    // The file status flags of the terminal's description the program was given (with
    // held_open; -1 without): O_NONBLOCK left on it would break the shell's reads.
    int shared_file_flags() const;
    // The terminal's settings when it was opened, before the program ran.
    const termios& initial_attributes() const { return initial_; }

    std::uint64_t cpu_us() const { return process_cpu_us(pid_); }
    std::uint64_t context_switches() const { return process_context_switches(pid_); }

    pid_t pid() const { return pid_; }
    bool closed() const { return closed_; }
    const ScreenModel& screen() const { return screen_; }
    const std::string& output() const { return output_; }
    std::uint64_t bytes_read() const { return output_.size(); }

private:
    // Waits for the program's end, reading its output meanwhile or not; its wait status or -1.
    int reap(std::chrono::milliseconds timeout, bool reading);
    void start(const std::function<void()>& in_child);
    void answer(const std::string& fresh);

    Options options_;
    int master_ = -1;
    int held_slave_ = -1;
    termios initial_{};
    pid_t pid_ = -1;
    bool closed_ = false;
    ScreenModel screen_;
    std::string output_;
    std::size_t found_ = 0;   // where read_until looks from
    std::string query_tail_;  // an incomplete query at the end of the last read
};

}  // namespace testing_support
