/*
 * Sends the query through the session's writer, then polls the signal wake descriptor, the
 * terminal input and any output backlog under one fixed deadline. What is read passes through the
 * decoder only to spot the terminal's answer; the decoded events are then dropped. The answer
 * shortens the wait from the full deadline to a quiet spell that each further read restarts.
 */
#include "host/terminal/way_out.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "host/interrupted_retry.h"
#include "host/terminal/output_writer.h"

namespace host::terminal {

namespace {

constexpr std::string_view kDeviceAttributesQuery = "\033[c";
constexpr std::size_t kReadChunkBytes = 4096;

}  // namespace

void settle_terminal_input(TerminalSession& session, SignalTrap& signals, InputDecoder& decoder, machine::Clock& clock,
                           DiagnosticLog* log) {
    session.write(kDeviceAttributesQuery);
    note(log, "way out: mouse off, DA1 sent");
    const auto give_up = std::chrono::steady_clock::now() + kSettleWait;
    // Until DA1's answer, then until the input has been quiet for a while.
    bool answered = false;
    auto quiet_until = give_up;
    std::vector<InputEvent> events;
    while (signals.pending_termination() == 0) {
        const auto now = std::chrono::steady_clock::now();
        // Answered at 50 ms with nothing after, the loop ends at 70 ms; input read at 190 ms still
        // ends it at 200, not 210.
        const auto until = answered ? std::min(quiet_until, give_up) : give_up;
        // Rounded up, so a last fraction of a millisecond is still waited out rather than counted
        // as zero.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        if (left.count() <= 0) {
            note(log, answered ? "way out: DA1 answered and the input quiet" : "way out: no DA1 answer in time");
            break;
        }
        OutputWriter& out = session.output();
        pollfd fds[3] = {{signals.wake_fd(), POLLIN, 0}, {session.input_fd(), POLLIN, 0}, {out.fd(), POLLOUT, 0}};
        // Output is polled only with a backlog: a writable terminal would otherwise wake poll at
        // once, over and over. An input descriptor of -1 is skipped by poll, leaving the deadline
        // to end the wait.
        if (poll(fds, out.backlogged() ? 3 : 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) signals.drain();
        if (out.backlogged() && fds[2].revents != 0) out.flush();
        if (fds[1].revents == 0) continue;
        char buf[kReadChunkBytes];
        const ssize_t n = retry_interrupted([&] { return ::read(session.input_fd(), buf, sizeof buf); });
        if (n == 0 || (n < 0 && !not_ready(errno))) break;
        if (n < 0) continue;
        // The reports and keys still on their way when the program ended go nowhere.
        if (log != nullptr)
            note(log, "way out: discarded " + DiagnosticLog::escaped(std::string_view(buf, static_cast<std::size_t>(n))));
        decoder.feed(std::string_view(buf, static_cast<std::size_t>(n)), clock.now_us(), events);
        for (const InputEvent& e : events) answered = answered || std::holds_alternative<DeviceAttributes>(e);
        events.clear();
        quiet_until = std::chrono::steady_clock::now() + kSettleQuiet;
    }
}

}  // namespace host::terminal
