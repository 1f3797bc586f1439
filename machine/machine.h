// The PC the program runs on: video memory, video BIOS, tick count, keyboard buffer, the
// mouse driver, and the interrupt call that reaches them. One thread: every service that can
// observe input or time first pumps the host, the way an interrupt would have delivered it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "machine/frame_pacer.h"
#include "machine/host.h"
#include "machine/idle_detector.h"
#include "machine/input_queue.h"
#include "machine/keyboard_buffer.h"
#include "machine/int33_driver.h"
#include "machine/registers.h"
#include "machine/tick_watch.h"
#include "machine/video_memory.h"

namespace machine {

class Machine {
public:
    // Called after each interrupt with the registers passed in and those that came back.
    using Trace = std::function<void(int intno, const Registers& in, const Registers& out)>;

    explicit Machine(Host host);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The software interrupt: INT 10h (video), 1Ah (time of day), 33h (mouse).
    void interrupt(int intno, Registers& regs);

    // Services the console layer uses directly.
    VideoMemory& video() { return video_; }
    const VideoMemory& video() const { return video_; }
    Int33Driver& mouse() { return mouse_; }
    const Int33Driver& mouse() const { return mouse_; }
    KeyboardBuffer& keyboard() { return keyboard_; }
    void set_cursor_position(int col, int row);
    // The next keystroke, waiting for it (the mouse keeps moving meanwhile).
    std::uint16_t wait_key();
    // The waiting keystroke, if any, left in the buffer.
    std::optional<std::uint16_t> peek_key();
    void delay_ms(unsigned ms);
    std::uint32_t tick_count();
    void write_stdout(std::string_view text) { host_.display.write_stdout(text); }

    // Reads the hosts' ready input into the keyboard buffer and the mouse driver, and shows
    // the screen when it changed. Once the program has come round its loop to a call it made
    // before, with nothing found and nothing changed since, it waits for input, so a program
    // polling in a loop does not burn a core (a bare pump counts as one call): until the next tick
    // edge while the program reads the tick count, until the end of a delay in progress, and
    // otherwise with no deadline (nothing the program can see changes without input).
    // What a read brings is queued and given to the program in order: after a report that
    // changes a button, the rest waits until the program has polled the driver (function 3)
    // or kButtonHoldUs has passed, so each button change is seen at its own position.
    void pump();
    // Shows the screen now if anything changed.
    void flush_display();
    // When the screen changed since the last frame and the frame may not be shown yet (at
    // most one every kFrameUs), the time it may; nothing when there is nothing to show.
    std::optional<std::uint64_t> pending_frame_us() const;

    void set_trace(Trace trace) { trace_ = std::move(trace); }
    void set_far_call(Int33Driver::FarCall call) { mouse_.set_far_call(std::move(call)); }
    // What to do when the input has ended for good: the entry point leaves the program.
    void set_hangup_handler(std::function<void()> handler) { hangup_ = std::move(handler); }
    bool input_closed() const { return input_closed_; }

    // Video BIOS state.
    std::uint8_t cursor_start() const { return cursor_start_; }
    std::uint8_t cursor_end() const { return cursor_end_; }
    bool cursor_visible() const;
    int cursor_col() const { return cursor_col_; }
    int cursor_row() const { return cursor_row_; }
    std::uint8_t active_page() const { return page_; }

    // The pump's policies, each in its own class (idle_detector.h, tick_watch.h,
    // frame_pacer.h, input_queue.h); their figures, as the machine keeps them.
    static constexpr int kIdlePumps = IdleDetector::kIdlePumps;
    static constexpr std::uint64_t kTickWatchUs = TickWatch::kWatchUs;
    static constexpr std::uint64_t kFrameUs = FramePacer::kFrameUs;
    static constexpr std::uint64_t kButtonHoldUs = InputQueue::kButtonHoldUs;

private:
    class Sink;
    // The pump for one call of the program (idle_detector.h tells the calls apart).
    void pump_for(std::uint32_t call);
    void video_bios(Registers& r);
    void time_of_day(Registers& r);
    // The machine's time: the clock is read once after each wake, when first needed, and
    // every layer below is given that reading. A program that asks the time (the tick count,
    // a delay) gets the clock's now, and one busy without waiting kPumpsOnOneClockRead pumps.
    std::uint64_t now_us();
    std::uint64_t fresh_now_us();
    // Reads what the host has into the queue and gives the program what it may have; the
    // machine's time after the read.
    std::uint64_t read_input();
    // Gives the program what was read, in order, up to a button change it has not polled yet.
    void deliver_input(std::uint64_t now);
    void wait_until(std::optional<std::uint64_t> deadline_us);
    void idle_wait(std::uint64_t now);
    bool screen_changed() const;
    std::uint16_t cursor_shape() const;  // first scan line x 256 + last, as the display gets it
    void present_when_due(std::uint64_t now);
    void handle_hangup();

    Host host_;
    VideoMemory video_;
    Int33Driver mouse_{video_};
    KeyboardBuffer keyboard_;
    Trace trace_;
    std::function<void()> hangup_;

    std::uint8_t cursor_start_ = 6, cursor_end_ = 7;
    int cursor_col_ = 1, cursor_row_ = 1;
    std::uint8_t page_ = 0;
    std::uint32_t last_ticks_ = 0;
    bool have_last_ticks_ = false;

    bool in_pump_ = false;
    bool input_closed_ = false;
    bool hangup_done_ = false;
    std::uint64_t program_changes_ = 0;  // settings calls and cursor moves of the program
    std::optional<std::uint64_t> delay_end_us_;  // the end of the delay in progress
    bool got_input_ = false;
    // Whether the pump running is the program's poll of the driver (function 3).
    bool polling_ = false;
    static constexpr int kPumpsOnOneClockRead = 16;
    std::optional<std::uint64_t> now_us_;  // the clock as read since the last wake, if it was
    int pumps_on_clock_ = 0;               // pumps since that read
    IdleDetector idle_;
    TickWatch tick_watch_;
    InputQueue input_;
    FramePacer pacer_;
    std::uint64_t presented_generation_ = ~0ULL;
    bool presented_cursor_visible_ = false;
    int presented_col_ = 0, presented_row_ = 0;
    std::uint16_t presented_shape_ = 0xFFFF;  // start x 256 + end, none yet
};

}  // namespace machine
