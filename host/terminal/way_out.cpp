/*
 * Runs one loop of wait, flush and read that ends on the clock, a pending termination, a failed
 * wait or the end of input. A fixed deadline bounds the whole loop; each chunk read also sets a
 * shorter quiet deadline, which counts only once the decoder has yielded DA1's answer.
 */
#include "host/terminal/way_out.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "host/interrupted_retry.h"
#include "host/terminal/output_writer.h"
#include "host/terminal/wait_set.h"

namespace host::terminal {

namespace {

constexpr std::string_view kDeviceAttributesQuery = "\033[c";
constexpr std::size_t kReadChunkBytes = 4096;

}  // namespace

void settle_terminal_input(TerminalSession& session, const SignalTrap& signals, TerminalInput& input,
                           machine::Clock& clock) {
    DiagnosticLog* log = input.log();
    session.write(kDeviceAttributesQuery);
    note(log, "way out: mouse off, DA1 sent");
    const auto give_up = std::chrono::steady_clock::now() + kSettleWait;
    // Until DA1's answer, then until the input has been quiet for a while.
    bool answered = false;
    auto quiet_until = give_up;
    std::vector<InputEvent> events;
    while (signals.pending_termination() == 0) {
        // An answer read at 990 ms puts quiet_until at 1010 ms, yet the loop still gives up at
        // 1000.
        const auto until = answered ? std::min(quiet_until, give_up) : give_up;
        if (std::chrono::steady_clock::now() >= until) {
            note(log, answered ? "way out: DA1 answered and the input quiet" : "way out: no DA1 answer in time");
            break;
        }
        OutputWriter& out = session.output();
        // Room is watched only while output is backlogged: a terminal ready for writing would
        // otherwise end each wait at once and spin the loop.
        const WaitSet::Fired fired =
            WaitSet{.signals = signals.wake_fd(), .input = session.input_fd(), .room = out.backlogged() ? out.fd() : -1}
                .wait(until);
        if (fired.failed) break;
        if (fired.room) out.flush();
        // A timeout or a signal also lands here; the checks at the top of the loop then decide
        // whether to stop.
        if (!fired.input) continue;
        char buf[kReadChunkBytes];
        const ssize_t n = retry_interrupted([&] { return ::read(session.input_fd(), buf, sizeof buf); });
        // Zero is the end of input.
        if (n == 0 || (n < 0 && !not_ready(errno))) break;
        if (n < 0) continue;
        // The reports and keys still on their way when the program ended go nowhere.
        if (log != nullptr)
            note(log, "way out: discarded " + DiagnosticLog::escaped(std::string_view(buf, static_cast<std::size_t>(n))));
        input.decoder().feed(std::string_view(buf, static_cast<std::size_t>(n)), clock.now_us(), events);
        for (const InputEvent& e : events) answered = answered || std::holds_alternative<DeviceAttributes>(e);
        events.clear();
        quiet_until = std::chrono::steady_clock::now() + kSettleQuiet;
    }
}

}  // namespace host::terminal
