// A program polling in a loop: the pump's idle waits have no deadline while the program reads
// no time, end on the next tick edge (never across it) while it reads the tick count, and end
// with a delay in progress.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "machine/machine.h"
#include "machine/tick_clock.h"

namespace {

// Time moves only by waits: a wait with a deadline ends on it, one without moves time on by
// a second (as input might come after any gap).
class RecordingHost final : public machine::Clock, public machine::Input, public machine::Display {
public:
    std::uint64_t now_us() override {
        ++clock_reads;
        return now_;
    }
    std::uint64_t time_of_day_at_origin_us() override { return 0; }
    void read(machine::InputSink& sink) override {
        if (key_due_) {
            key_due_ = false;
            sink.key_pressed(0x1071);
        }
        if (report_at_us && now_ >= *report_at_us && reads_before_report-- <= 0) {
            report_at_us.reset();
            sink.pointer_report(machine::PointerReport{96, 40, 0, 0, 0});
        }
    }
    void wait(std::optional<std::uint64_t> deadline_us) override {
        waits.push_back(Wait{now_, deadline_us});
        now_ = deadline_us.value_or(now_ + 1'000'000);
    }
    void sleep_until(std::uint64_t deadline_us) override { wait(deadline_us); }
    int mouse_buttons() override { return 3; }
    std::uint8_t video_mode() override { return machine::kModeColourText; }
    void present(const machine::Frame&) override {}
    void write_stdout(std::string_view) override {}

    struct Wait {
        std::uint64_t at_us;
        std::optional<std::uint64_t> deadline_us;
    };
    std::vector<Wait> waits;
    bool key_due_ = false;
    std::optional<std::uint64_t> report_at_us;  // a pointer report, read from then on
    int reads_before_report = 0;                // reads from then on that do not bring it yet
    int clock_reads = 0;
    std::uint64_t now_ = 0;
};

std::uint16_t read_ticks(machine::Machine& m) {
    machine::Registers r{};
    m.interrupt(0x1A, r);  // AH 0: read the tick count
    return r.dx;
}

// A poll of the driver's buttons and position (function 3), as a polling loop makes: the
// column of the cursor.
int poll(machine::Machine& m) {
    machine::Registers r{};
    r.ax = 3;
    m.interrupt(0x33, r);
    return r.cx;
}

}  // namespace

TEST(IdleWait, ALoopReadingNoTimeWaitsOnlyForInput) {
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    for (int i = 0; i < machine::Machine::kIdlePumps * 10; ++i) m.pump();
    ASSERT_FALSE(host.waits.empty());
    for (const auto& w : host.waits) EXPECT_FALSE(w.deadline_us) << "wait at " << w.at_us;

    // After input a loop of a poll and a key check goes round once more, then waits as soon
    // as it comes to a call it made with nothing found: its next step can only be a wait.
    host.key_due_ = true;
    poll(m);
    host.waits.clear();
    m.peek_key();  // the key: not idle
    m.wait_key();
    poll(m);
    m.peek_key();
    EXPECT_TRUE(host.waits.empty());
    poll(m);
    EXPECT_EQ(host.waits.size(), 1u) << "the loop came round to its poll";
    m.peek_key();
    EXPECT_EQ(host.waits.size(), 2u) << "once idle, every empty pump waits";
}

TEST(IdleWait, ALoopReadingTheTickCountWaitsForEachEdge) {
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    host.now_ = 12'345;  // between edges
    for (int i = 0; i < 2000; ++i) {
        m.peek_key();
        poll(m);
        read_ticks(m);
    }
    ASSERT_GE(host.waits.size(), 100u);
    for (const auto& w : host.waits) {
        ASSERT_TRUE(w.deadline_us) << "wait at " << w.at_us;
        EXPECT_EQ(*w.deadline_us, machine::next_tick_edge_us(w.at_us)) << "wait at " << w.at_us;
    }
}

TEST(IdleWait, ALoopReadingTheTickCountSeesEachEdgeWhenItComes) {
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    // Other calls come between the tick reads, as the mouse polls of a measuring loop do.
    std::uint16_t last = 0;
    int seen = 0;
    for (int i = 0; i < 20000 && seen < 20; ++i) {
        m.peek_key();
        poll(m);
        const std::uint16_t ticks = read_ticks(m);
        if (ticks == last) continue;
        last = ticks;
        ++seen;
        EXPECT_EQ(host.now_, machine::next_tick_edge_us(host.now_ - 1)) << "tick " << ticks;
    }
    EXPECT_EQ(seen, 20);
}

TEST(IdleWait, ALoopThatStopsReadingTheTickCountSoonWaitsOnlyForInput) {
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    read_ticks(m);
    for (int i = 0; i < machine::Machine::kIdlePumps * 10; ++i) m.pump();
    ASSERT_FALSE(host.waits.empty());
    EXPECT_FALSE(host.waits.back().deadline_us);
    // Only the edges within the watch of the last read were waited for.
    for (const auto& w : host.waits) {
        if (w.deadline_us) {
            EXPECT_LT(w.at_us, machine::Machine::kTickWatchUs);
        }
    }
}

TEST(IdleWait, PumpsDuringADelayWaitForItsEnd) {
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    for (int i = 0; i < machine::Machine::kIdlePumps; ++i) m.pump();  // idle already
    host.waits.clear();
    const std::uint64_t end = host.now_ + 100'000;
    m.delay_ms(100);
    EXPECT_EQ(host.now_, end);
    ASSERT_FALSE(host.waits.empty());
    for (const auto& w : host.waits) EXPECT_EQ(w.deadline_us, end) << "wait at " << w.at_us;
}

TEST(IdleWait, AReportReadAfterATickEdgeWaitsForTheProgramToReadTheNewCount) {
    // A loop that counts reports between tick edges (as the report rate test does), whose wait
    // for the edge ends in its poll. The read at the wake brings what came by the edge: the
    // poll sees it in the period that ends there. A report that comes after the wake belongs
    // to the period the edge begins: the program reads the new count before it sees it.
    struct Case {
        int reads_after_edge;  // reads at the edge before the one that brings the report
        bool before_new_count;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        RecordingHost host;
        machine::Machine m(machine::Host{host, host, host});
        host.now_ = 12'345;
        const int before = poll(m);
        const std::uint16_t first = read_ticks(m);
        const std::uint64_t edge = machine::next_tick_edge_us(12'345);
        host.report_at_us = edge;
        host.reads_before_report = c.reads_after_edge;
        // Where the driver's cursor was when the program read the new count: what a handler
        // counting the reports had counted by then.
        int x_at_new_count = -1;
        m.set_trace([&](int intno, const machine::Registers&, const machine::Registers& out) {
            if (intno == 0x1A && out.dx != first && x_at_new_count < 0) x_at_new_count = m.mouse().pixel_x();
        });
        for (int i = 0; i < 20; ++i) {
            const int x = poll(m);
            read_ticks(m);
            if (x != before) break;
        }
        EXPECT_EQ(host.now_, edge) << "the loop waited for the edge";
        EXPECT_EQ(x_at_new_count, c.before_new_count ? 96 : before) << c.reads_after_edge << " reads after the edge";
        EXPECT_EQ(poll(m), 96);
    }
}

TEST(IdleWait, AReportCostsOneClockReadWhileTheProgramReadsNoTime) {
    // The main screen's loop (a poll, a key check) on reports that each end its wait: the
    // clock is read once a wake, and every layer of the machine goes on with that reading.
    RecordingHost host;
    machine::Machine m(machine::Host{host, host, host});
    for (int i = 0; i < 4; ++i) {
        poll(m);
        m.peek_key();
    }
    const std::size_t waits = host.waits.size();
    host.clock_reads = 0;
    for (int report = 0; report < 10; ++report) {
        // Idle: the next pump waits, and the report ends that wait.
        host.report_at_us = host.now_ + 1'000'000;
        EXPECT_EQ(poll(m), 96) << "report " << report;
        m.peek_key();
        poll(m);
        m.peek_key();
    }
    EXPECT_EQ(host.waits.size() - waits, 20u) << "a wait for each report, and one after the loop came round";
    EXPECT_EQ(host.clock_reads, 20) << "one read a wake";
}
