#include "machine/machine.h"

#include <algorithm>

#include "machine/scoped_value.h"
#include "machine/tick_clock.h"

namespace machine {

namespace {

// INT 33h functions that only read the driver: buttons and position, press and release
// counts, motion counters.
bool is_mouse_query(std::uint16_t function) {
    return function == 3 || function == 5 || function == 6 || function == 11;
}

// The nearer of a deadline that may be absent and one that is not.
std::optional<std::uint64_t> earlier(std::optional<std::uint64_t> deadline_us, std::uint64_t other_us) {
    return std::min(deadline_us.value_or(other_us), other_us);
}
std::optional<std::uint64_t> earlier(std::optional<std::uint64_t> deadline_us, std::optional<std::uint64_t> other_us) {
    return other_us ? earlier(deadline_us, *other_us) : deadline_us;
}

// The calls that pump, as the idle detector tells them apart: an interrupt by its number and
// registers, the keyboard services and a delay by their own names.
constexpr std::uint32_t kKeyPeekCall = 0x10000, kKeyWaitCall = 0x10001, kDelayCall = 0x10002, kPlainPumpCall = 0x10003;
std::uint32_t interrupt_call(int intno, const Registers& r) {
    std::uint32_t h = static_cast<std::uint32_t>(intno) * 0x9E3779B1U;
    for (const std::uint16_t v : {r.ax, r.bx, r.cx, r.dx}) h = (h ^ v) * 0x01000193U;
    return h | 0x80000000U;  // never one of the named calls above
}

}  // namespace

class Machine::Sink final : public InputSink {
public:
    explicit Sink(Machine& m) : m_(m) {}
    void key_pressed(std::uint16_t keystroke) override { add(QueuedInput::kKey, keystroke, 0, 0); }
    void pointer_report(const PointerReport& r) override {
        m_.input_.push(QueuedInput{QueuedInput::kPointer, r.buttons, r.pixel_x, r.pixel_y, 0, r.dx_mickeys,
                                   r.dy_mickeys});
    }
    void mickey_report(int dx, int dy, std::uint8_t buttons) override {
        add(QueuedInput::kMickeys, dx, dy, buttons);
    }
    void input_closed() override { m_.input_closed_ = true; }

private:
    void add(QueuedInput::Kind kind, int a, int b, std::uint8_t buttons) {
        m_.input_.push(QueuedInput{kind, buttons, a, b});
    }
    Machine& m_;
};

Machine::Machine(Host host) : host_(host) {}

void Machine::interrupt(int intno, Registers& regs) {
    const Registers in = regs;
    switch (intno) {
        case 0x10:
            video_bios(regs);
            break;
        case 0x1A:
            pump_for(interrupt_call(intno, in));
            time_of_day(regs);
            break;
        case 0x33:
            // Anything but a query of the mouse is the program moving on, not polling.
            if (!is_mouse_query(regs.ax)) ++program_changes_;
            {
                // A handler's own call, from inside a pump, leaves the pump's as it was.
                const ScopedValue<bool> polling(polling_, regs.ax == 3);
                pump_for(interrupt_call(intno, in));
            }
            mouse_.set_source_buttons(host_.input.mouse_buttons());
            mouse_.service(regs);
            if (in.ax == 3) {
                // The program has seen the button change: what followed it may come.
                input_.polled();
                pacer_.polled();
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

std::uint64_t Machine::now_us() {
    if (!now_us_ || pumps_on_clock_ >= kPumpsOnOneClockRead) {
        now_us_ = host_.clock.now_us();
        pumps_on_clock_ = 0;
    }
    return *now_us_;
}

std::uint64_t Machine::fresh_now_us() {
    now_us_.reset();
    return now_us();
}

std::uint32_t Machine::tick_count() {
    return ticks_at(host_.clock.time_of_day_at_origin_us() + fresh_now_us());
}

void Machine::time_of_day(Registers& r) {
    if (r.ah() != 0) return;
    // The program asks the time: the clock now, which the pumps after it go on with.
    const std::uint64_t now = fresh_now_us();
    const std::uint64_t time_of_day = host_.clock.time_of_day_at_origin_us() + now;
    const std::uint32_t ticks = ticks_at(time_of_day);
    tick_watch_.tick_read(now, time_of_day);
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

std::uint64_t Machine::read_input() {
    const std::size_t queued = input_.size();
    Sink sink(*this);
    host_.input.read(sink);
    // Input that came without a wait is a wake of its own: it is acted on at the clock's time.
    if (input_.size() > queued) now_us_.reset();
    const std::uint64_t now = now_us();
    // A program timing by the tick count may make the input wait for its next read of the count.
    if (tick_watch_.timing(now)) input_.stamp_from(queued, tick_watch_.input_read(now));
    deliver_input(now);
    return now;
}

void Machine::deliver_input(std::uint64_t now) {
    bool gave = false;
    while (const auto q = input_.next(now, tick_watch_.count_ends_us(now))) {
        gave = true;
        if (q->kind == QueuedInput::kKey) {
            keyboard_.push(static_cast<std::uint16_t>(q->a));
            continue;
        }
        const bool button_change = (q->buttons & 7) != mouse_.buttons();
        if (q->kind == QueuedInput::kPointer)
            mouse_.pointer_report(PointerReport{q->a, q->b, q->pointer_dx_mickeys, q->pointer_dy_mickeys, q->buttons});
        else mouse_.mickey_report(q->a, q->b, q->buttons);
        if (button_change) input_.hold_after_button_change(now);
    }
    if (!gave) return;
    got_input_ = true;
    pacer_.input_given();
}

void Machine::handle_hangup() {
    // What was read before the end is given to the program first.
    if (!input_closed_ || hangup_done_ || !input_.empty()) return;
    hangup_done_ = true;
    flush_display();
    if (hangup_) hangup_();
}

void Machine::pump() { pump_for(kPlainPumpCall); }

void Machine::pump_for(std::uint32_t call) {
    if (in_pump_) return;
    const ScopedValue<bool> in_pump(in_pump_, true);

    ++pumps_on_clock_;
    const bool changed = idle_.pump_begins(program_changes_, video_.generation());
    got_input_ = false;
    const std::uint64_t now = read_input();
    // A tick edge the program timing by the count has not seen yet: it is about to act on it.
    if (tick_watch_.edge_passed(now, host_.clock.time_of_day_at_origin_us() + now)) idle_.active();
    bool waited = false;
    if (!got_input_ && idle_.empty_pump(call)) {
        idle_wait(now);
        waited = true;
    }
    if (got_input_) idle_.active();
    // A pump that found nothing new leaves the frame to the wait that follows soon (which
    // shows it when due): only a program moving on, or input, needs the time looked at here.
    if (changed || got_input_ || waited) present_when_due(now_us());
    handle_hangup();
}

void Machine::idle_wait(std::uint64_t now) {
    // The program learns the time only from the tick count and delay: while it reads neither,
    // only input can change what it does, and the wait has no deadline.
    std::optional<std::uint64_t> deadline = delay_end_us_;
    // Timing by ticks: never wait across the next edge, so the loop sees it on time. A wait
    // that reaches it lets the program read the new count before the next wait (the next
    // pump finds the edge passed): otherwise the loop's other calls would wait on to the edge
    // after.
    deadline = earlier(deadline, tick_watch_.edge_us(now));
    wait_until(deadline);
    read_input();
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
    pacer_.presented(now_us());
    host_.display.present(Frame{video_.bytes(), visible, cursor_col_, cursor_row_, &video_.row_generations(),
                                static_cast<std::uint8_t>(shape >> 8), static_cast<std::uint8_t>(shape & 0xFF)});
}

std::optional<std::uint64_t> Machine::pending_frame_us() const {
    if (!screen_changed()) return std::nullopt;
    return pacer_.slot_us();
}

void Machine::present_when_due(std::uint64_t now) {
    // A program busy without waiting still has its change shown within a frame's time. Input
    // just given is first acted on: the frame waits until the program polls the driver again
    // or waits (a program that never does is shown a frame later).
    if (screen_changed() && pacer_.due_while_busy(now, polling_)) flush_display();
}

void Machine::wait_until(std::optional<std::uint64_t> deadline_us) {
    // The program has done what it does with the change and waits: shown at once after a
    // quiet spell. Under continuous change the frame waits for its slot, and so does the input
    // that arrives meanwhile (it could not be shown sooner): a stream is read a frame's worth
    // at a time, not a report at a time, and the program acts on it before the frame goes.
    // Nearer deadlines (a tick edge, a delay, held input) still hold: input held for a poll or
    // a read of the tick count that does not come is given at the end of its hold.
    const std::uint64_t now = now_us();
    const auto held_until = input_.held_until_us(tick_watch_.count_ends_us(now));
    deadline_us = earlier(deadline_us, held_until);
    if (const auto due = pending_frame_us()) {
        if (now < *due) {
            host_.input.sleep_until(*earlier(deadline_us, *due));
            now_us_.reset();  // the wake: the clock is read again when the time is next needed
            return;
        }
        flush_display();
    }
    // Held input cannot be given sooner than the hold ends, whatever arrives meanwhile.
    if (held_until) host_.input.sleep_until(*deadline_us);
    else host_.input.wait(deadline_us);
    now_us_.reset();
}

std::uint16_t Machine::wait_key() {
    for (;;) {
        pump_for(kKeyWaitCall);
        if (auto k = keyboard_.pop()) return *k;
        wait_until(std::nullopt);
    }
}

std::optional<std::uint16_t> Machine::peek_key() {
    pump_for(kKeyPeekCall);
    const auto key = keyboard_.peek();
    // A poll that finds a key is not idle: the program is about to read it (keys typed ahead
    // are taken one a pass), and must not wait for more input first.
    if (key) idle_.active();
    return key;
}

void Machine::delay_ms(unsigned ms) {
    const std::uint64_t deadline = fresh_now_us() + std::uint64_t{ms} * 1000;
    // The pumps of the delay wait no longer than its end.
    const ScopedValue<std::optional<std::uint64_t>> delay_end(delay_end_us_, deadline);
    for (;;) {
        pump_for(kDelayCall);
        if (now_us() >= deadline) break;
        wait_until(deadline);
    }
    ++program_changes_;  // the end of a delay is the program moving on
}

}  // namespace machine
