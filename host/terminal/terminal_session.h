// Owns the terminal while mousetest runs: raw mode, the alternate screen, the hidden cursor
// and mouse reporting on the way in; every one of them given back on the way out, once,
// whichever way out it is (a crash signal restores through the SignalTrap).
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "host/terminal/mouse_modes.h"
#include "host/unique_fd.h"
#include "host/terminal/output_writer.h"
#include "host/terminal/terminal_strings.h"

namespace host::terminal {

class TerminalSession {
public:
    // Enters the session on the terminal: in_fd gets raw mode when it is a terminal, out_fd
    // the alternate screen, a clear screen and a hidden cursor. Both are read and written
    // through non-blocking descriptors of their own.
    TerminalSession(int in_fd, int out_fd, const TerminalStrings& strings);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // True when the keyboard is the terminal in raw mode.
    bool raw() const { return have_modes_; }
    // The keyboard, non-blocking (-1 when standard input is not a terminal).
    int input_fd() const { return in_.fd; }
    // The keyboard again, blocking, for a wait that has nothing but the terminal to wait for
    // (-1 when the terminal could not be opened again: its own description is not ours).
    int blocking_input_fd() const { return blocking_in_.get(); }

    // Sends control sequences: never dropped, never blocking (what the terminal does not
    // take waits in the backlog).
    void write(std::string_view bytes) { out_writer_.send(bytes, false); }
    // Sends a frame; false when frames were dropped and the screen must be repainted whole.
    bool write_frame(std::string_view bytes) { return out_writer_.send(bytes, true); }
    OutputWriter& output() { return out_writer_; }

    // Turns mouse reporting on as chosen; off again with disable_mouse() or restore(). The
    // restore turns the modes off whether or not disable_mouse() was called.
    void enable_mouse(const MouseModes& modes);
    void disable_mouse();
    // What gives the terminal its own cursor shape back, once the program shapes it.
    void set_cursor_reset(const std::string& reset);
    // Frames are wrapped in synchronized output: a way out in the middle of one (a crash) ends
    // it, so the terminal does not wait for an end that never comes.
    void set_synchronized_output(bool on);
    // What of the modes chosen concerns the session: xterm's cursor reset where the strings have
    // none, synchronized output, and the mouse modes turned on (when tracking).
    void apply(const TerminalModes& modes);

    // While the process is stopped the terminal is the user's: suspend() gives it back for the
    // time being, resume() takes it again (raw mode, alternate screen, cursor, mouse).
    void suspend();
    void resume();

    // Gives the terminal back as it was, waiting for a terminal that reads nothing only a
    // short time. Idempotent; does nothing once a crash restored it.
    void restore();
    bool active() const { return active_; }

private:
    // A descriptor of the terminal that is non-blocking without changing the file
    // description the shell shares.
    struct OwnFd {
        int fd = -1;
        int shared = -1;        // the descriptor it stands for
        int shared_flags = -1;  // flags to put back when it had to be made non-blocking itself
        bool opened = false;    // fd is ours to close
    };
    static OwnFd own_non_blocking(int fd, int access);
    static void release(OwnFd& own);
    // The terminal of fd opened again with flags (and never as the controlling terminal), or -1.
    static int open_again(int fd, int flags);

    // close_block: a synchronized-output block may be open (a frame cut short), to be ended.
    std::string restore_bytes(bool close_block) const;
    std::string enter_bytes() const;
    void enter_raw();
    void leave_raw();
    void give_back();
    void arm();

    int in_fd_;
    OwnFd in_, out_;
    UniqueFd blocking_in_;
    OutputWriter out_writer_;
    TerminalStrings strings_;
    termios saved_{};
    bool have_modes_ = false;
    MouseModes mouse_;       // the modes set once: the restore always turns them off
    bool mouse_on_ = false;  // on now (a resume sets them again)
    bool synchronized_ = false;
    bool active_ = false;
};

}  // namespace host::terminal
