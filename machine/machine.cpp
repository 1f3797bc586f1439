#include "machine/machine.h"

#include <algorithm>

#include "machine/tick_clock.h"

namespace machine {

namespace {

// INT 33h functions that only read the driver: buttons and position, press and release
// counts, motion counters.
bool is_mouse_query(std::uint16_t function) {
    return function == 3 || function == 5 || function == 6 || function == 11;
}

}  // namespace

class Machine::Sink final : public InputSink {
public:
    Sink(Machine& m, std::uint64_t read_us) : m_(m), read_us_(read_us) {}
    void key_pressed(std::uint16_t keystroke) override { add(Queued::kKey, keystroke, 0, 0); }
    void pointer_report(int pixel_x, int pixel_y, std::uint8_t buttons) override {
        add(Queued::kPointer, pixel_x, pixel_y, buttons);
    }
    void mickey_report(int dx, int dy, std::uint8_t buttons) override { add(Queued::kMickeys, dx, dy, buttons); }
    void input_closed() override { m_.input_closed_ = true; }

private:
    void add(Queued::Kind kind, int a, int b, std::uint8_t buttons) {
        m_.queued_.push_back(Queued{kind, buttons, a, b, read_us_});
    }
    Machine& m_;
    std::uint64_t read_us_;
};

Machine::Machine(Host host) : host_(host) {}

void Machine::interrupt(int intno, Registers& regs) {
    const Registers in = regs;
    switch (intno) {
        case 0x10:
            video_bios(regs);
            break;
        case 0x1A:
            pump();
            time_of_day(regs);
            break;
        case 0x33:
            // Anything but a query of the mouse is the program moving on, not polling.
            if (!is_mouse_query(regs.ax)) ++program_changes_;
            {
                // A handler's own call, from inside a pump, leaves the pump's as it was.
                const bool outer = polling_;
                polling_ = regs.ax == 3;
                pump();
                polling_ = outer;
            }
            mouse_.set_source_buttons(host_.input.mouse_buttons());
            mouse_.service(regs);
            if (in.ax == 3) {
                // The program has seen the button change: what followed it may come.
                polled_since_hold_ = true;
                polls_since_input_ = std::min(polls_since_input_ + 1, 2);
            }
            break;
        default:  // no other interrupt is wired on this machine
            break;
    }
    if (trace_) trace_(intno, in, regs);
}

void Machine::video_bios(Registers& r) {
    if (r.ah() != 0x03 && r.ah() != 0x0F) ++program_changes_;
    switch (r.ah()) {
        case 0x01:  // cursor shape: first scan line in CH, last in CL
            cursor_start_ = r.ch();
            cursor_end_ = r.cl();
            break;
        case 0x02:  // cursor position: row in DH, column in DL, 0-based
            set_cursor_position((r.dx & 0xFF) + 1, (r.dx >> 8) + 1);
            break;
        case 0x03:  // cursor position and shape
            r.dx = static_cast<std::uint16_t>(((cursor_row_ - 1) << 8) | (cursor_col_ - 1));
            r.cx = static_cast<std::uint16_t>((cursor_start_ << 8) | cursor_end_);
            break;
        case 0x05:  // select the active display page; this adapter has one
            page_ = r.al();
            break;
        case 0x0F:  // current mode in AL, columns in AH, active page in BH
            r.ax = static_cast<std::uint16_t>((kColumns << 8) | host_.display.video_mode());
            r.bx = static_cast<std::uint16_t>((page_ << 8) | (r.bx & 0xFF));
            break;
        default:
            break;
    }
}

std::uint64_t Machine::time_of_day_us() {
    return host_.clock.time_of_day_at_origin_us() + host_.clock.now_us();
}

std::uint32_t Machine::tick_count() { return ticks_at(time_of_day_us()); }

void Machine::time_of_day(Registers& r) {
    if (r.ah() != 0) return;
    const std::uint32_t ticks = tick_count();
    last_tick_read_us_ = host_.clock.now_us();
    // AL says midnight has passed since the last read.
    const bool midnight = have_last_ticks_ && ticks < last_ticks_;
    last_ticks_ = ticks;
    have_last_ticks_ = true;
    r.ax = midnight ? 1 : 0;
    r.cx = static_cast<std::uint16_t>(ticks >> 16);
    r.dx = static_cast<std::uint16_t>(ticks & 0xFFFF);
}

void Machine::set_cursor_position(int col, int row) {
    if (col != cursor_col_ || row != cursor_row_) ++program_changes_;
    cursor_col_ = col;
    cursor_row_ = row;
}

bool Machine::cursor_visible() const {
    // Bit 5 of the first line, or a first line below the last, hides the cursor.
    if (cursor_start_ & 0x20) return false;
    return (cursor_start_ & 0x1F) <= (cursor_end_ & 0x1F);
}

void Machine::read_input() {
    // A recording stamps each report with the time of the read that brought it.
    const std::uint64_t read_us = mouse_.has_report_observer() ? host_.clock.now_us() : 0;
    Sink sink(*this, read_us);
    host_.input.read(sink);
    deliver_input();
}

void Machine::deliver_input() {
    bool gave = false;
    while (!queued_.empty()) {
        if (hold_) {
            if (!polled_since_hold_ && host_.clock.now_us() < hold_until_us_) break;
            hold_ = false;
        }
        const Queued q = queued_.front();
        queued_.pop_front();
        gave = true;
        if (q.kind == Queued::kKey) {
            keyboard_.push(static_cast<std::uint16_t>(q.a));
            continue;
        }
        read_us_ = q.read_us;
        const bool button_change = (q.buttons & 7) != mouse_.buttons();
        if (q.kind == Queued::kPointer) mouse_.pointer_report(q.a, q.b, q.buttons);
        else mouse_.mickey_report(q.a, q.b, q.buttons);
        if (button_change) {
            hold_ = true;
            polled_since_hold_ = false;
            hold_until_us_ = host_.clock.now_us() + kButtonHoldUs;
        }
    }
    if (!gave) return;
    got_input_ = true;
    polls_since_input_ = 0;
}

void Machine::handle_hangup() {
    // What was read before the end is given to the program first.
    if (!input_closed_ || hangup_done_ || !queued_.empty()) return;
    hangup_done_ = true;
    flush_display();
    if (hangup_) hangup_();
}

void Machine::pump() {
    if (in_pump_) return;
    in_pump_ = true;
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{in_pump_};

    // A program that changed something since the last pump is not polling in a loop.
    const bool changed = program_changes_ != changes_seen_ || video_.generation() != generation_seen_;
    if (changed) empty_pumps_ = 0;
    changes_seen_ = program_changes_;
    generation_seen_ = video_.generation();

    got_input_ = false;
    read_input();
    // Once idle, every further empty pump waits, until input arrives again.
    bool waited = false;
    if (!got_input_ && ++empty_pumps_ >= kIdlePumps) {
        empty_pumps_ = kIdlePumps;
        idle_wait();
        waited = true;
    }
    if (got_input_) empty_pumps_ = 0;
    // A pump that found nothing new leaves the frame to the wait that follows soon (which
    // shows it when due): only a program moving on, or input, needs the time looked at here.
    if (changed || got_input_ || waited) present_when_due();
    handle_hangup();
}

void Machine::idle_wait() {
    const std::uint64_t now = host_.clock.now_us();
    // The program learns the time only from the tick count and delay: while it reads neither,
    // only input can change what it does, and the wait has no deadline.
    std::optional<std::uint64_t> deadline = delay_end_us_;
    // Input held for a poll that does not come is given at the end of the hold.
    if (holding_input()) deadline = std::min(deadline.value_or(hold_until_us_), hold_until_us_);
    std::optional<std::uint64_t> edge;
    if (last_tick_read_us_ && now - *last_tick_read_us_ < kTickWatchUs) {
        // Timing by ticks: never wait across the next edge, so the loop sees it on time.
        const std::uint64_t tod = host_.clock.time_of_day_at_origin_us() + now;
        edge = now + std::max<std::uint64_t>(next_tick_edge_us(tod) - tod, 1);
        deadline = std::min(deadline.value_or(*edge), *edge);
    }
    wait_until(deadline);
    read_input();
    // A wait that reached the tick edge lets the program read the new count before the next
    // wait: otherwise the loop's other calls would wait on to the edge after.
    if (edge && host_.clock.now_us() >= *edge) empty_pumps_ = 0;
}

bool Machine::screen_changed() const {
    return presented_generation_ != video_.generation() || presented_cursor_visible_ != cursor_visible() ||
           presented_col_ != cursor_col_ || presented_row_ != cursor_row_ || presented_shape_ != cursor_shape();
}

std::uint16_t Machine::cursor_shape() const {
    return static_cast<std::uint16_t>((cursor_start_ & 0x1F) << 8 | (cursor_end_ & 0x1F));
}

void Machine::flush_display() {
    if (!screen_changed()) return;
    const bool visible = cursor_visible();
    presented_generation_ = video_.generation();
    presented_cursor_visible_ = visible;
    presented_col_ = cursor_col_;
    presented_row_ = cursor_row_;
    const std::uint16_t shape = cursor_shape();
    presented_shape_ = shape;
    // Under continuous change frames keep to a grid of kFrameUs: a frame shown late (the wake
    // at its slot was late) does not put the next one later, so the rate holds at one a
    // kFrameUs and the lag does not grow; never closer than half a frame, though.
    const std::uint64_t now = host_.clock.now_us();
    const bool on_grid = next_frame_us_ && now >= *next_frame_us_ && now < *next_frame_us_ + kFrameUs;
    next_frame_us_ = on_grid ? std::max(*next_frame_us_ + kFrameUs, now + kFrameUs / 2) : now + kFrameUs;
    changed_since_us_.reset();
    host_.display.present(Frame{video_.bytes(), visible, cursor_col_, cursor_row_, &video_.row_generations(),
                                static_cast<std::uint8_t>(shape >> 8), static_cast<std::uint8_t>(shape & 0xFF)});
}

std::optional<std::uint64_t> Machine::pending_frame_us() const {
    if (!screen_changed()) return std::nullopt;
    return next_frame_us_.value_or(0);
}

void Machine::present_when_due() {
    // A program busy without waiting still has its change shown within a frame's time. Input
    // just given is first acted on: the frame waits until the program polls the driver again
    // or waits (a program that never does is shown a frame later).
    if (!screen_changed()) return;
    const std::uint64_t now = host_.clock.now_us();
    if (!changed_since_us_) changed_since_us_ = now;
    const std::uint64_t age_us = now - *changed_since_us_;
    if (age_us >= (acting_on_input() ? 2 * kFrameUs : kFrameUs) && now >= *pending_frame_us()) flush_display();
}

void Machine::wait_until(std::optional<std::uint64_t> deadline_us) {
    // The program has done what it does with the change and waits: shown at once after a
    // quiet spell. Under continuous change the frame waits for its slot, and so does the input
    // that arrives meanwhile (it could not be shown sooner): a stream is read a frame's worth
    // at a time, not a report at a time, and the program acts on it before the frame goes.
    // Nearer deadlines (a tick edge, a delay, held input) still hold.
    if (holding_input()) deadline_us = std::min(deadline_us.value_or(hold_until_us_), hold_until_us_);
    if (const auto due = pending_frame_us()) {
        if (host_.clock.now_us() < *due) {
            host_.input.sleep_until(std::min(deadline_us.value_or(*due), *due));
            return;
        }
        flush_display();
    }
    // Held input cannot be given sooner than the hold ends, whatever arrives meanwhile.
    if (holding_input()) host_.input.sleep_until(*deadline_us);
    else host_.input.wait(deadline_us);
}

std::uint16_t Machine::wait_key() {
    for (;;) {
        pump();
        if (auto k = keyboard_.pop()) return *k;
        wait_until(std::nullopt);
    }
}

std::optional<std::uint16_t> Machine::peek_key() {
    pump();
    const auto key = keyboard_.peek();
    // A poll that finds a key is not idle: the program is about to read it (keys typed ahead
    // are taken one a pass), and must not wait for more input first.
    if (key) empty_pumps_ = 0;
    return key;
}

void Machine::delay_ms(unsigned ms) {
    const std::uint64_t deadline = host_.clock.now_us() + std::uint64_t{ms} * 1000;
    // The pumps of the delay wait no longer than its end.
    struct Restore {
        std::optional<std::uint64_t>& end;
        std::optional<std::uint64_t> outer;
        ~Restore() { end = outer; }
    } restore{delay_end_us_, delay_end_us_};
    delay_end_us_ = deadline;
    for (;;) {
        pump();
        const std::uint64_t now = host_.clock.now_us();
        if (now >= deadline) break;
        wait_until(deadline);
    }
    ++program_changes_;  // the end of a delay is the program moving on
}

}  // namespace machine
