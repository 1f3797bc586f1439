// The machine as the program sees it: interrupts, the tick count, the keyboard, the pump.
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/headless/headless_host.h"
#include "machine/tick_clock.h"

namespace {

using host::headless::HeadlessHost;
using machine::Registers;

Registers int_call(machine::Machine& m, int intno, std::uint16_t ax, std::uint16_t cx = 0) {
    Registers r;
    r.ax = ax;
    r.cx = cx;
    m.interrupt(intno, r);
    return r;
}

TEST(TickClock, CountsBiosTicksSinceMidnight) {
    EXPECT_EQ(machine::ticks_at(0), 0u);
    EXPECT_EQ(machine::ticks_at(1'000'000), 18u);  // 18.2065 ticks a second
    EXPECT_EQ(machine::ticks_at(3600ULL * 1'000'000), 65543u);
    EXPECT_EQ(machine::ticks_at(machine::kUsPerDay - 1), machine::kTicksPerDay - 1);
    EXPECT_EQ(machine::ticks_at(machine::kUsPerDay), 0u);
    // An edge is the first microsecond of the next tick.
    for (std::uint64_t t : std::initializer_list<std::uint64_t>{0, 12345, 3600000000, machine::kUsPerDay - 100000}) {
        const auto edge = machine::next_tick_edge_us(t);
        EXPECT_EQ(machine::ticks_at(edge), (machine::ticks_at(t) + 1) % machine::kTicksPerDay) << t;
        EXPECT_EQ(machine::ticks_at(edge - 1), machine::ticks_at(t)) << t;
    }
}

TEST(Machine, TimeOfDayInterruptGivesHighAndLowWordsAndMidnight) {
    HeadlessHost::Options options;
    options.time_of_day_at_start_us = machine::kUsPerDay - 20'000;  // 20 ms before midnight
    HeadlessHost host(options);
    machine::Machine m(host.host());
    Registers r = int_call(m, 0x1A, 0x0000);
    EXPECT_EQ(r.cx, (machine::kTicksPerDay - 1) >> 16);
    EXPECT_EQ(r.dx, (machine::kTicksPerDay - 1) & 0xFFFF);
    m.delay_ms(30);
    r = int_call(m, 0x1A, 0x0000);
    EXPECT_EQ(r.cx, 0);
    EXPECT_EQ(r.al(), 1);  // midnight passed since the last read
}

TEST(Machine, VideoBiosModeCursorShapeAndPage) {
    for (std::uint8_t mode : {machine::kModeColourText, machine::kModeMonoText, machine::kModeNoText}) {
        HeadlessHost::Options options;
        options.video_mode = mode;
        HeadlessHost host(options);
        machine::Machine m(host.host());
        const Registers r = int_call(m, 0x10, 0x0F00);
        EXPECT_EQ(r.al(), mode);
        EXPECT_EQ(r.ah(), 80);
    }
    HeadlessHost host;
    machine::Machine m(host.host());
    int_call(m, 0x10, 0x0100, 0x0F00);
    EXPECT_FALSE(m.cursor_visible());
    int_call(m, 0x10, 0x0100, 0x0B0C);
    EXPECT_TRUE(m.cursor_visible());
    // A page selected is the page reported (BH of function 0Fh), and page 0 can be had back.
    int_call(m, 0x10, 0x0501);
    EXPECT_EQ(m.active_page(), 1);
    EXPECT_EQ(int_call(m, 0x10, 0x0F00).bh(), 1);
    int_call(m, 0x10, 0x0500);
    EXPECT_EQ(m.active_page(), 0);
}

TEST(Machine, KeystrokesWaitInTheBufferAndTheMouseMovesWhileWaiting) {
    HeadlessHost host;
    machine::Machine m(host.host());
    int_call(m, 0x33, 0);
    int_call(m, 0x33, 1);
    host.cell_at(10'000, 5, 3, 0);
    host.key_at(20'000, 0x1071);
    EXPECT_EQ(m.wait_key(), 0x1071);
    EXPECT_EQ(m.mouse().pixel_x(), 32);  // the report before the key was taken on the way
    EXPECT_EQ(m.mouse().drawn_cell(), 2 * 80 + 4);
    EXPECT_FALSE(m.peek_key().has_value());
}

TEST(Machine, DelayWaitsVirtualTimeWithoutSpinning) {
    HeadlessHost host;
    machine::Machine m(host.host());
    const auto before = host.now_us();
    m.delay_ms(768);
    EXPECT_GE(host.now_us() - before, 768'000u);
    EXPECT_LT(host.now_us() - before, 770'000u);
}

TEST(Machine, IdlePollingWaitsButNeverAcrossATickEdge) {
    HeadlessHost host;
    machine::Machine m(host.host());
    // A loop reading the tick count sees every tick, each within a few microseconds of its edge.
    std::uint32_t last = m.tick_count();
    int reads = 0;
    for (int seen = 0; seen < 20; ++reads) {
        Registers r = int_call(m, 0x1A, 0);
        if (r.dx != (last & 0xFFFF)) {
            EXPECT_EQ(r.dx, (last + 1) & 0xFFFF);
            const std::uint64_t tod = host.time_of_day_at_origin_us() + host.now_us();
            EXPECT_LT(tod - (machine::next_tick_edge_us(tod - 100) - 0), 100u);
            last = r.dx;
            ++seen;
        }
    }
    // Idle waits keep the number of polls far below one per 10 us step.
    EXPECT_LT(reads, 20 * 200);
}

TEST(Machine, AReportArrivingDuringAWaitIsHandledAtOnce) {
    HeadlessHost host;
    machine::Machine m(host.host());
    std::vector<std::uint64_t> handled;
    m.set_far_call([&](std::uint16_t, std::uint16_t, const Registers&) { handled.push_back(host.now_us()); });
    int_call(m, 0x33, 0);
    Registers r;
    r.ax = 12;
    r.cx = 1;  // movement
    r.es = 0x1000;
    m.interrupt(0x33, r);
    // Halfway between two tick edges, while a loop timing by ticks waits for the next one.
    const std::uint64_t tod = host.time_of_day_at_origin_us();
    const std::uint64_t edge = machine::next_tick_edge_us(machine::next_tick_edge_us(tod)) - tod;
    const std::uint64_t at = edge + 27'000;
    host.mickeys_at(at, 8, 0, 0);
    while (host.now_us() < at + 60'000) {
        int_call(m, 0x33, 3);
        int_call(m, 0x1A, 0);
    }
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_GE(handled[0], at);
    EXPECT_LE(handled[0], at + HeadlessHost::Options{}.step_us);  // the read that ended the wait
    bool waiting = false;
    for (const auto& w : host.waits()) waiting |= w.t_us < at && w.deadline_us && *w.deadline_us > at;
    EXPECT_TRUE(waiting) << "the report came between waits";
}

TEST(Machine, FramesAreShownAtOnceAfterQuietAndOneEachFrameTimeUnderABurst) {
    HeadlessHost::Options options;
    options.step_us = 1;  // a fast host: the program waits between reports 40 us apart
    HeadlessHost host(options);
    machine::Machine m(host.host());
    int_call(m, 0x33, 0);
    int_call(m, 0x33, 1);  // the mouse cursor drawn into video memory moves with each report
    const std::uint64_t t0 = 100'000;
    for (int i = 0; i < 100; ++i) host.pointer_at(t0 + static_cast<std::uint64_t>(i) * 40, 8 * (i % 2), 0, 0);
    const std::uint64_t single = t0 + 50'000;
    host.pointer_at(single, 80, 80, 0);
    // Frames shown by each of these times.
    const std::uint64_t probes[] = {t0 - 1, t0 + 39, t0 + 3990, single - 1, single + 50};
    std::vector<int> frames;
    for (const std::uint64_t t : probes) host.call_at(t, [&] { frames.push_back(host.frames_presented()); });
    while (host.now_us() < single + 1000) int_call(m, 0x33, 3);

    ASSERT_EQ(frames.size(), 5u);
    EXPECT_EQ(frames[1] - frames[0], 1) << "the burst's first report is shown at once";
    EXPECT_EQ(frames[2] - frames[1], 0) << "the rest of the burst waits for the frame time";
    EXPECT_EQ(frames[3] - frames[2], 1) << "and is shown in one frame";
    EXPECT_EQ(frames[4] - frames[3], 1) << "a change after quiet is shown at once";
    // From the burst's second report on, the machine slept until the frame could be shown,
    // 4 ms after the first: the reports of the meantime were read there, in one batch.
    int woken_by_input = 0, slept_to_slot = 0;
    for (const auto& w : host.waits()) {
        if (w.t_us <= t0 + 40 || w.t_us >= t0 + 4000) continue;
        if (w.input_wakes) ++woken_by_input;
        else slept_to_slot += w.deadline_us && *w.deadline_us >= t0 + 4000 && *w.deadline_us < t0 + 4040;
    }
    EXPECT_EQ(woken_by_input, 0);
    EXPECT_EQ(slept_to_slot, 1);
}

// Frames as a display got them: when, and the first cell's character.
class FrameLog final : public machine::Display {
public:
    explicit FrameLog(machine::Clock& clock) : clock_(clock) {}
    std::uint8_t video_mode() override { return machine::kModeColourText; }
    void present(const machine::Frame& frame) override { frames.push_back({clock_.now_us(), frame.cells[0]}); }
    void write_stdout(std::string_view) override {}
    struct Shown {
        std::uint64_t t_us;
        std::uint8_t first_cell;
    };
    std::vector<Shown> frames;

private:
    machine::Clock& clock_;
};

// Under a stream paced faster than frames, a frame waits for its slot and the reports of the
// meantime are read there: the frame then shows what the program made of all of them, that is
// the last report before the slot, not what it had before it slept.
TEST(Machine, UnderAPacedStreamEachFrameHoldsTheLastReportBeforeItsSlot) {
    HeadlessHost host;
    FrameLog log(host);
    machine::Machine m(machine::Host{host, host, log});
    int_call(m, 0x33, 0);
    // Report i puts the pointer in column i % 80; the program writes that column's number
    // into the first cell, as a position panel does.
    constexpr std::uint64_t t0 = 100'000, kApartUs = 125;
    constexpr int kReports = 2000;
    for (int i = 0; i < kReports; ++i) host.pointer_at(t0 + i * kApartUs, 8 * (i % 80), 0, 0);
    const std::uint64_t end = t0 + kReports * kApartUs + 20'000;
    while (host.now_us() < end) {
        const Registers r = int_call(m, 0x33, 3);
        const auto col = static_cast<std::uint8_t>(r.cx / 8);
        if (m.video().read(0) != col) m.video().write(0, col);
    }
    int slots = 0;
    for (const auto& f : log.frames) {
        if (f.t_us < t0 + kApartUs || f.t_us > t0 + (kReports - 1) * kApartUs) continue;
        ++slots;
        // The last report at or before the frame, and its column.
        const auto last = static_cast<int>((f.t_us - t0) / kApartUs);
        EXPECT_EQ(f.first_cell, last % 80) << "frame at " << f.t_us;
    }
    // One frame a slot, 4 ms apart: the stream of 250 ms makes about 62.
    EXPECT_GE(slots, 55);
    EXPECT_LE(slots, 64);
}

TEST(VideoMemory, RowCountersMoveForTheRowsChangedOnly) {
    machine::VideoMemory v;
    const machine::RowCounters start = v.row_generations();
    v.write(2 * 160 + 159, 0x1E);  // the last attribute byte of row 3
    v.write(4 * 160, 0);           // row 5 unchanged: it held 0 already
    v.write_cell_raw(24 * 80, 0x7720);
    for (std::size_t row = 0; row < machine::kRows; ++row)
        EXPECT_EQ(v.row_generations()[row] != start[row], row == 2 || row == 24) << "row " << row + 1;
}

TEST(Machine, InputClosedCallsTheHangupHandlerOnce) {
    HeadlessHost host;
    machine::Machine m(host.host());
    int hangups = 0;
    m.set_hangup_handler([&] { ++hangups; });
    host.close_at(1000);
    m.delay_ms(5);
    m.delay_ms(5);
    EXPECT_EQ(hangups, 1);
    EXPECT_TRUE(m.input_closed());
}

}  // namespace
