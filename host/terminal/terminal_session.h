// Owns the terminal while mousetest runs: raw mode, the alternate screen, the hidden cursor
// and mouse reporting on the way in; every one of them given back on the way out, once,
// whichever way out it is (a crash signal restores through the SignalTrap).
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "host/terminal/mouse_modes.h"
#include "host/terminal/terminal_strings.h"

namespace host::terminal {

class TerminalSession {
public:
    // Enters the session on the terminal: in_fd gets raw mode when it is a terminal, out_fd
    // the alternate screen, a clear screen and a hidden cursor.
    TerminalSession(int in_fd, int out_fd, const TerminalStrings& strings);
    ~TerminalSession() { restore(); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // True when the keyboard is the terminal in raw mode.
    bool raw() const { return have_modes_; }

    // Writes all of bytes, with terminating signals held back so no sequence is cut short.
    // A terminal that has gone away is tolerated: what cannot be written is dropped.
    void write(std::string_view bytes);

    // Turns mouse reporting on as chosen; restore() turns it off again.
    void enable_mouse(const MouseModes& modes);

    // While the process is stopped the terminal is the user's: suspend() gives it back for the
    // time being, resume() takes it again (raw mode, alternate screen, cursor, mouse).
    void suspend();
    void resume();

    // Gives the terminal back as it was. Idempotent; does nothing once a crash restored it.
    void restore();
    bool active() const { return active_; }

private:
    std::string restore_bytes() const;
    std::string enter_bytes() const;
    void enter_raw();
    void arm();

    int in_fd_, out_fd_;
    TerminalStrings strings_;
    termios saved_{};
    bool have_modes_ = false;
    MouseModes mouse_;
    bool active_ = false;
    bool dead_ = false;  // writes fail: the terminal is gone
};

}  // namespace host::terminal
