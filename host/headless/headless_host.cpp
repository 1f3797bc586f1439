/*
 * Plays a scripted session in virtual time, so a run needs no real waiting. The scripting calls
 * put events into one time-ordered queue, and read hands the due ones to the sink or runs their
 * probes. The clock now_ moves only in read, wait and sleep_until, never backwards. Events before
 * next_ have been taken; once closed_ is set, later ones are consumed without effect.
 */
#include "host/headless/headless_host.h"

#include <poll.h>

#include <algorithm>

#include "host/us_keyboard.h"

namespace host::headless {

// The search starts at next_, so an event scripted for a time already past still lands among the
// pending ones and goes out on the next read.
void HeadlessHost::add(Event e) {
    // Keep the queue sorted by time; events at the same time stay in the order given.
    const auto at = std::upper_bound(
        events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(), e.t_us,
        [](std::uint64_t t, const Event& x) { return t < x.t_us; });
    events_.insert(at, std::move(e));
}

void HeadlessHost::key_at(std::uint64_t t_us, std::uint16_t keystroke) {
    add(Event{Event::kKey, t_us, keystroke});
}

void HeadlessHost::type_at(std::uint64_t t_us, std::string_view text, std::uint64_t step_between_us) {
    for (const char c : text) {
        key_at(t_us, keystroke_of(c));
        t_us += step_between_us;
    }
}

void HeadlessHost::pointer_at(std::uint64_t t_us, int pixel_x, int pixel_y, std::uint8_t buttons) {
    add(Event{Event::kPointer, t_us, pixel_x, pixel_y, buttons});
}

// Cells are 8 pixels each way and count from 1: column 80, row 25 becomes pixel 632, 192.
void HeadlessHost::cell_at(std::uint64_t t_us, int col, int row, std::uint8_t buttons) {
    pointer_at(t_us, (col - 1) * 8, (row - 1) * 8, buttons);
}

void HeadlessHost::mickeys_at(std::uint64_t t_us, int dx, int dy, std::uint8_t buttons) {
    add(Event{Event::kMickeys, t_us, dx, dy, buttons});
}

void HeadlessHost::call_at(std::uint64_t t_us, std::function<void()> probe) {
    Event e{Event::kProbe, t_us};
    e.probe = std::move(probe);
    add(std::move(e));
}

void HeadlessHost::close_at(std::uint64_t t_us) { add(Event{Event::kClose, t_us}); }

void HeadlessHost::watch(machine::Machine& m) {
    m.set_trace([this](int intno, const machine::Registers& in, const machine::Registers& out) {
        trace_.push_back(TraceEntry{intno, in, out, now_});
    });
    auto* mouse = &m.mouse();
    // Two bytes make a cell, so offsets 6 and 7 both belong to cell 3. A negative drawn_cell
    // matches nothing. The callbacks hold this, so the host must outlive their use.
    m.video().set_write_watch([this, mouse](int offset) {
        if (mouse->drawn_cell() >= 0 && mouse->drawn_cell() == offset / 2)
            bracket_faults_.push_back(BracketFault{offset, now_});
    });
}

void HeadlessHost::read(machine::InputSink& sink) {
    // Time passes even here, so a program that polls without ever waiting still reaches
    // stop_at_us.
    now_ += options_.step_us;
    if (!closed_ && now_ >= options_.stop_at_us) {
        stopped_ = true;
        closed_ = true;
        sink.input_closed();
    }
    // The size is checked anew each round: an event that a probe adds for a time already reached
    // goes out in this same read.
    while (next_ < events_.size() && events_[next_].t_us <= now_) {
        // Taken out first: a probe may script more input.
        Event e = std::move(events_[next_++]);
        if (closed_) continue;
        switch (e.kind) {
            case Event::kKey:
                sink.key_pressed(static_cast<std::uint16_t>(e.a));
                break;
            case Event::kPointer:
                sink.pointer_report(pointer_.report_at(e.a, e.b, e.buttons));
                break;
            case Event::kMickeys:
                sink.mickey_report(e.a, e.b, e.buttons);
                break;
            case Event::kProbe:
                e.probe();
                break;
            case Event::kClose:
                closed_ = true;
                sink.input_closed();
                break;
        }
    }
}

void HeadlessHost::wait(std::optional<std::uint64_t> deadline_us) {
    waits_.push_back(WaitCall{now_, deadline_us});
    // Once the input has ended there is nothing more to wait for than a deadline.
    if (!deadline_us && closed_) return;
    // With now_ at 1000, a deadline of 50000 and the next event at 20000, the clock jumps to
    // 20000. Events no longer count after closing, as they would not be delivered.
    std::uint64_t until = std::min(deadline_us.value_or(options_.stop_at_us), options_.stop_at_us);
    if (!closed_ && next_ < events_.size()) until = std::min(until, events_[next_].t_us);
    now_ = std::max(now_, until);
}

void HeadlessHost::sleep_until(std::uint64_t deadline_us) {
    waits_.push_back(WaitCall{now_, deadline_us, false});
    // The cap at stop_at_us lets the next read end the run, however far off the deadline is.
    now_ = std::max(now_, std::min(deadline_us, options_.stop_at_us));
}

namespace {

// A zero timeout makes this a pure check. Hang-ups and errors count as readable too, since poll
// reports them unasked.
bool readable_now(int fd) {
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&p, 1, 0) > 0;
}

}  // namespace

void HeadlessHost::wait_keys(std::optional<std::uint64_t> deadline_us, int also_fd) {
    if (!readable_now(also_fd)) wait(deadline_us);
}

void HeadlessHost::sleep_keys(std::uint64_t deadline_us, int also_fd) {
    if (!readable_now(also_fd)) sleep_until(deadline_us);
}

void HeadlessHost::present(const machine::Frame&) { ++frames_; }

std::uint16_t HeadlessHost::keystroke_of(char c) {
    const auto ch = static_cast<unsigned char>(c);
    switch (c) {
        case '\r': return 0x1C0D;
        case '\b': return 0x0E08;
        case '\t': return 0x0F09;
        case 27: return 0x011B;
        case 3: return 0x2E03;  // Ctrl+C
        default: break;
    }
    // The unsigned ch keeps a byte of 0x80 or more from spreading its sign into the scan code's
    // half.
    return static_cast<std::uint16_t>(host::us_scan_code(ch) << 8 | ch);
}

}  // namespace host::headless
