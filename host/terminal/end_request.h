// A request to end the program that came from the terminal (Ctrl+C typed) or a signal: thrown
// from the host's read or wait, it unwinds through the machine and the program to the entry
// point, where every ending takes the same way out.
#pragma once

namespace host::terminal {

struct EndRequest {
    int signal;  // the signal that asked for the end (SIGINT for Ctrl+C), raised again last
};

}  // namespace host::terminal
