// The way out's last read: with the mouse off, DA1 is asked and the terminal's input read and
// discarded until its answer and then until it has been quiet a while, so no report or key
// still on its way reaches the shell. Real time, whatever clock the host keeps.
#pragma once

#include <chrono>

#include "host/terminal/signal_trap.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_session.h"
#include "machine/host.h"

namespace host::terminal {

// How long the way out waits for the terminal to answer DA1: as long as the start-up queries
// wait for theirs (a slow link answers late, and an answer that comes after the way out is
// typed at the shell). Only a terminal that answered DA1 at start-up is asked.
inline constexpr auto kSettleWait = std::chrono::milliseconds(1000);
// After that answer, input is read until it has been quiet this long: a multiplexer answers DA1
// itself and forwards what the outer terminal sent later. Bounded by kSettleWait too.
inline constexpr auto kSettleQuiet = std::chrono::milliseconds(20);

// Sends DA1 and reads the session's input until the settle ends (or a terminating signal is
// pending, or the input ends), waiting on it, the signal pipe and room for the session's waiting
// output. The mouse must already be off. What is read goes through the terminal input's decoder
// (the answer is looked for where an unfinished sequence left off), at the times of clock, the
// host's, and is told to the input's log.
void settle_terminal_input(TerminalSession& session, const SignalTrap& signals, TerminalInput& input,
                           machine::Clock& clock);

}  // namespace host::terminal
