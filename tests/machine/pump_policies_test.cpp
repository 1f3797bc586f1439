// The pump's policies on their own, in virtual time: each is given the times and counts it
// decides by, so each rule is a row of plain values.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "machine/frame_pacer.h"
#include "machine/idle_detector.h"
#include "machine/input_queue.h"
#include "machine/tick_clock.h"
#include "machine/tick_watch.h"

namespace {

using machine::FramePacer;
using machine::IdleDetector;
using machine::InputQueue;
using machine::QueuedInput;
using machine::TickWatch;

constexpr std::uint64_t kFrame = FramePacer::kFrameUs;

}  // namespace

TEST(IdleDetector, WaitsFromTheSixteenthEmptyPumpUntilTheProgramIsActiveAgain) {
    IdleDetector idle;
    EXPECT_FALSE(idle.pump_begins(0, 0)) << "nothing has changed yet";
    for (int i = 1; i < IdleDetector::kIdlePumps; ++i) EXPECT_FALSE(idle.empty_pump()) << "pump " << i;
    EXPECT_TRUE(idle.empty_pump());
    EXPECT_TRUE(idle.empty_pump()) << "once idle, every empty pump waits";
    EXPECT_FALSE(idle.pump_begins(0, 0));
    EXPECT_TRUE(idle.empty_pump()) << "a pump with nothing changed stays idle";

    // Each way out of idle: a program change, a screen write, input or a key waiting.
    struct Case {
        const char* what;
        void (*wake)(IdleDetector&);
    };
    const Case cases[] = {
        {"a settings call", [](IdleDetector& d) { EXPECT_TRUE(d.pump_begins(1, 0)); }},
        {"a screen write", [](IdleDetector& d) { EXPECT_TRUE(d.pump_begins(0, 1)); }},
        {"input or a key", [](IdleDetector& d) { d.active(); }},
    };
    for (const auto& c : cases) {
        IdleDetector d;
        for (int i = 0; i < IdleDetector::kIdlePumps; ++i) d.empty_pump();
        c.wake(d);
        EXPECT_FALSE(d.empty_pump()) << c.what;
        for (int i = 2; i < IdleDetector::kIdlePumps; ++i) d.empty_pump();
        EXPECT_TRUE(d.empty_pump()) << c.what << ": idle again after as many empty pumps";
    }
}

TEST(TickWatch, BoundsWaitsByTheNextEdgeOnlyWhileTheProgramReadsTicks) {
    TickWatch watch;
    const std::uint64_t origin = 1'000'000'000;  // the time of day at Clock time 0
    EXPECT_FALSE(watch.edge_us(50, origin + 50)) << "the program never read the count";

    watch.tick_read(1000);
    const std::uint64_t now = 2000;
    const auto edge = watch.edge_us(now, origin + now);
    ASSERT_TRUE(edge);
    EXPECT_GT(*edge, now);
    EXPECT_EQ(*edge - now, machine::next_tick_edge_us(origin + now) - (origin + now));
    EXPECT_EQ(machine::ticks_at(origin + *edge), machine::ticks_at(origin + now) + 1) << "exactly the next edge";

    // At the edge itself, the next one; never now.
    const std::uint64_t at_edge = *edge;
    EXPECT_GT(*watch.edge_us(at_edge, origin + at_edge), at_edge);

    EXPECT_TRUE(watch.edge_us(1000 + TickWatch::kWatchUs - 1, origin + 1000 + TickWatch::kWatchUs - 1));
    EXPECT_FALSE(watch.edge_us(1000 + TickWatch::kWatchUs, origin + 1000 + TickWatch::kWatchUs))
        << "a count not read for the watch's time: not timing by it any more";
}

TEST(FramePacer, SlotsKeepToTheGridUnderContinuousChangeAndStartAfreshAfterQuiet) {
    FramePacer pacer;
    EXPECT_EQ(pacer.slot_us(), 0u) << "the first frame may go at once";
    // Each row: when a frame is shown, and the slot it leaves for the next.
    struct Row {
        std::uint64_t shown_us, next_slot_us;
        const char* why;
    };
    const Row rows[] = {
        {10'000, 10'000 + kFrame, "after quiet: a frame on"},
        {14'500, 18'000, "late in its slot: the grid holds"},
        {18'000, 22'000, "on time"},
        {25'500, 27'500, "late by most of a frame: never closer than half a frame"},
        {27'000, 31'000, "shown before its slot (a flush): a frame on from now"},
        {40'000, 44'000, "a frame past its slot: quiet, a fresh grid"},
    };
    for (const auto& r : rows) {
        pacer.presented(r.shown_us);
        EXPECT_EQ(pacer.slot_us(), r.next_slot_us) << r.why;
    }
}

TEST(FramePacer, ABusyProgramsChangeWaitsAFrameAndTwoAfterInputUntilItPolls) {
    {
        FramePacer pacer;  // no input given: a frame's time from the first pump that saw the change
        pacer.presented(0);
        EXPECT_FALSE(pacer.due_while_busy(1000, false));
        EXPECT_FALSE(pacer.due_while_busy(1000 + kFrame - 1, false));
        EXPECT_TRUE(pacer.due_while_busy(1000 + kFrame, false));
    }
    {
        FramePacer pacer;  // the age counts from the first pump that saw the change, not the last
        pacer.presented(10'000);
        EXPECT_FALSE(pacer.due_while_busy(10'001, false));
        EXPECT_FALSE(pacer.due_while_busy(12'000, false));
        EXPECT_FALSE(pacer.due_while_busy(10'000 + kFrame, false));
        EXPECT_TRUE(pacer.due_while_busy(10'001 + kFrame, false));
        pacer.presented(10'001 + kFrame);
        EXPECT_FALSE(pacer.due_while_busy(10'002 + kFrame, false)) << "a frame shown starts the age again";
    }
    struct Case {
        int polls;          // polls of the driver since the input
        bool polling_now;   // the pump asking is itself a poll
        bool acting;        // still acting on the input: the frame waits two frames' time
    };
    const Case cases[] = {
        {0, false, true}, {0, true, true}, {1, true, false}, {1, false, true}, {2, false, false}, {3, true, false},
    };
    for (const auto& c : cases) {
        FramePacer pacer;
        pacer.input_given();
        for (int i = 0; i < c.polls; ++i) pacer.polled();
        EXPECT_EQ(pacer.acting_on_input(c.polling_now), c.acting) << c.polls << " polls, polling " << c.polling_now;
        EXPECT_FALSE(pacer.due_while_busy(0, c.polling_now));
        EXPECT_EQ(pacer.due_while_busy(kFrame, c.polling_now), !c.acting);
        EXPECT_TRUE(pacer.due_while_busy(2 * kFrame, c.polling_now));
    }
}

TEST(InputQueue, AButtonChangeHoldsWhatFollowsUntilAPollOrTheHoldsEnd) {
    const auto report = [](int x, std::uint8_t buttons) {
        return QueuedInput{QueuedInput::kPointer, buttons, x, 0, 0};
    };
    for (const bool poll : {true, false}) {
        InputQueue q;
        EXPECT_FALSE(q.next(0));
        q.push(report(1, 1));
        q.push(report(2, 1));
        q.push(QueuedInput{QueuedInput::kKey, 0, 0x1C0D, 0, 0});
        ASSERT_EQ(q.next(100)->a, 1);
        q.hold_after_button_change(100);
        EXPECT_TRUE(q.holding());
        EXPECT_EQ(q.hold_until_us(), 100 + InputQueue::kButtonHoldUs);
        EXPECT_FALSE(q.next(100 + InputQueue::kButtonHoldUs - 1)) << "held: keys wait in order too";
        std::uint64_t at = 100 + InputQueue::kButtonHoldUs;
        if (poll) {
            q.polled();
            at = 101;
        }
        ASSERT_EQ(q.next(at)->a, 2) << (poll ? "after the poll" : "at the hold's end");
        EXPECT_EQ(q.next(at)->a, 0x1C0D) << "one hold per button change";
        EXPECT_TRUE(q.empty());
    }
    InputQueue q;
    q.push(report(1, 1));
    q.next(0);
    q.hold_after_button_change(0);
    EXPECT_FALSE(q.holding()) << "nothing waits behind the change";
    q.polled();
    q.push(report(2, 0));
    EXPECT_TRUE(q.next(1)) << "a poll made before the next report counts";
}
