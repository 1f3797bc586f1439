#include "machine/machine.h"

#include <algorithm>

#include "machine/tick_clock.h"

namespace machine {

class Machine::Sink final : public InputSink {
public:
    explicit Sink(Machine& m) : m_(m) {}
    void key_pressed(std::uint16_t keystroke) override {
        m_.keyboard_.push(keystroke);
        m_.got_input_ = true;
    }
    void pointer_report(int pixel_x, int pixel_y, std::uint8_t buttons) override {
        m_.mouse_.pointer_report(pixel_x, pixel_y, buttons);
        m_.got_input_ = true;
    }
    void mickey_report(int dx, int dy, std::uint8_t buttons) override {
        m_.mouse_.mickey_report(dx, dy, buttons);
        m_.got_input_ = true;
    }
    void input_closed() override { m_.input_closed_ = true; }

private:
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
            pump();
            time_of_day(regs);
            break;
        case 0x33:
            pump();
            mouse_.set_source_buttons(host_.input.mouse_buttons());
            mouse_.service(regs);
            break;
        default:  // no other interrupt is wired on this machine
            break;
    }
    if (trace_) trace_(intno, in, regs);
}

void Machine::video_bios(Registers& r) {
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
    cursor_col_ = col;
    cursor_row_ = row;
}

bool Machine::cursor_visible() const {
    // Bit 5 of the first line, or a first line below the last, hides the cursor.
    if (cursor_start_ & 0x20) return false;
    return (cursor_start_ & 0x1F) <= (cursor_end_ & 0x1F);
}

void Machine::read_input() {
    Sink sink(*this);
    host_.input.read(sink);
}

void Machine::handle_hangup() {
    if (!input_closed_ || hangup_done_) return;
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

    got_input_ = false;
    read_input();
    // Once idle, every further empty pump waits, until input arrives again.
    if (!got_input_ && ++empty_pumps_ >= kIdlePumps) {
        empty_pumps_ = kIdlePumps;
        flush_display();
        // Never sleep across a tick edge: a loop timing by ticks sees the edge on time.
        const std::uint64_t now = host_.clock.now_us();
        const std::uint64_t tod = time_of_day_us();
        const std::uint64_t to_edge = next_tick_edge_us(tod) - tod;
        // Input ends a wait at once, so a quiet loop that is not timing by ticks can wait
        // longer each time: a waking every millisecond costs an idle screen more than a
        // percent of a core. A loop reading the tick count keeps short waits, so the waits
        // of its other calls never add up past an edge before it reads the count again.
        const bool timing = last_tick_read_us_ && now - *last_tick_read_us_ < kTickWatchUs;
        const std::uint64_t idle = timing ? kIdleWaitUs : idle_wait_us_;
        host_.input.wait(now + std::min<std::uint64_t>(idle, std::max<std::uint64_t>(to_edge, 1)));
        read_input();
        if (!got_input_ && !timing) idle_wait_us_ = std::min(idle_wait_us_ * 2, kIdleWaitMaxUs);
        // A wait that reached a tick edge lets the program read the new count before the
        // next wait: otherwise the loop's other calls would wait on past the edge first.
        if (host_.clock.now_us() >= now + to_edge) empty_pumps_ = 0;
    }
    if (got_input_) {
        empty_pumps_ = 0;
        idle_wait_us_ = kIdleWaitUs;
    }
    if (host_.clock.now_us() - last_present_us_ >= kFrameUs) flush_display();
    handle_hangup();
}

void Machine::flush_display() {
    const bool visible = cursor_visible();
    if (presented_generation_ == video_.generation() && presented_cursor_visible_ == visible &&
        presented_col_ == cursor_col_ && presented_row_ == cursor_row_)
        return;
    presented_generation_ = video_.generation();
    presented_cursor_visible_ = visible;
    presented_col_ = cursor_col_;
    presented_row_ = cursor_row_;
    last_present_us_ = host_.clock.now_us();
    host_.display.present(Frame{video_.bytes(), visible, cursor_col_, cursor_row_});
}

void Machine::wait_until(std::uint64_t deadline_us) {
    flush_display();
    host_.input.wait(deadline_us);
}

std::uint16_t Machine::wait_key() {
    for (;;) {
        pump();
        if (auto k = keyboard_.pop()) return *k;
        wait_until(host_.clock.now_us() + 50'000);
    }
}

std::optional<std::uint16_t> Machine::peek_key() {
    pump();
    return keyboard_.peek();
}

void Machine::delay_ms(unsigned ms) {
    const std::uint64_t deadline = host_.clock.now_us() + std::uint64_t{ms} * 1000;
    for (;;) {
        pump();
        const std::uint64_t now = host_.clock.now_us();
        if (now >= deadline) return;
        wait_until(deadline);
    }
}

}  // namespace machine
