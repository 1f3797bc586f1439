// A program polling in a loop: the pump's idle waits grow while nothing happens (so an
// idle screen does not wake a thousand times a second), never cross a tick edge, start
// short again after input, and stay short while the loop times itself by the tick count.
#include <gtest/gtest.h>

#include <vector>

#include "machine/machine.h"
#include "machine/tick_clock.h"

namespace {

class RecordingHost final : public machine::Clock, public machine::Input, public machine::Display {
public:
    std::uint64_t now_us() override { return now_; }
    std::uint64_t time_of_day_at_origin_us() override { return 0; }
    void read(machine::InputSink& sink) override {
        if (key_due_) {
            key_due_ = false;
            sink.key_pressed(0x1071);
        }
    }
    void wait(std::uint64_t deadline_us) override {
        waits_us.push_back(deadline_us - now_);
        now_ = deadline_us;
    }
    int mouse_buttons() override { return 3; }
    std::uint8_t video_mode() override { return machine::kModeColourText; }
    void present(const machine::Frame&) override {}
    void write_stdout(std::string_view) override {}

    std::vector<std::uint64_t> waits_us;
    bool key_due_ = false;
    std::uint64_t now_ = 0;
};

}  // namespace

TEST(IdleWait, GrowsWhileQuietAndShrinksAfterInput) {
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    for (int i = 0; i < machine::Machine::kIdlePumps * 40; ++i) m.pump();
    ASSERT_GE(host.waits_us.size(), 10u);
    EXPECT_EQ(host.waits_us.front(), machine::Machine::kIdleWaitUs);
    std::uint64_t longest = 0;
    for (std::uint64_t w : host.waits_us) longest = std::max(longest, w);
    EXPECT_EQ(longest, machine::Machine::kIdleWaitMaxUs);

    // Every wait ended at or before a tick edge.
    std::uint64_t t = 0;
    for (std::uint64_t w : host.waits_us) {
        EXPECT_LE(t + w, machine::next_tick_edge_us(t)) << "wait from " << t;
        t += w;
    }

    host.key_due_ = true;
    m.pump();
    host.waits_us.clear();
    for (int i = 0; i < machine::Machine::kIdlePumps; ++i) m.pump();
    ASSERT_EQ(host.waits_us.size(), 1u);
    EXPECT_EQ(host.waits_us.front(), machine::Machine::kIdleWaitUs);
}

TEST(IdleWait, ALoopReadingTheTickCountKeepsShortWaits) {
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    for (int i = 0; i < 2000; ++i) {
        m.pump();
        m.pump();
        machine::Registers r{};
        m.interrupt(0x1A, r);  // AH 0: read the tick count
    }
    ASSERT_FALSE(host.waits_us.empty());
    for (std::uint64_t w : host.waits_us) EXPECT_LE(w, machine::Machine::kIdleWaitUs);
}

TEST(IdleWait, ALoopReadingTheTickCountSeesEachEdgeWhenItComes) {
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    // Other calls come between the tick reads, as the mouse polls of a measuring loop do.
    std::uint16_t last = 0;
    int seen = 0;
    for (int i = 0; i < 20000 && seen < 20; ++i) {
        m.pump();
        m.pump();
        machine::Registers r{};
        m.interrupt(0x1A, r);
        if (r.dx == last) continue;
        last = r.dx;
        ++seen;
        EXPECT_EQ(host.now_, machine::next_tick_edge_us(host.now_ - 1)) << "tick " << r.dx;
    }
    EXPECT_EQ(seen, 20);
}
