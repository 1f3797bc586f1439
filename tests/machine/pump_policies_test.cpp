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

TEST(IdleDetector, WaitsOnceTheLoopComesRoundToACallItMadeUntilTheProgramIsActiveAgain) {
    // Each row: the calls of the empty pumps in turn (each a letter), and the pump that waits
    // first (1-based): the first that repeats a call, or the sixteenth of calls all different.
    struct Row {
        const char* calls;
        int waits_at;
        const char* why;
    };
    const Row rows[] = {
        {"aa", 2, "a loop of one call: its second pump waits"},
        {"abab", 3, "a poll and a key check: the next step can only be a wait"},
        {"abcab", 4, "three calls a pass"},
        {"abcdefghijklmnopq", 16, "no call repeats: the sixteenth waits"},
    };
    for (const auto& r : rows) {
        IdleDetector idle;
        EXPECT_FALSE(idle.pump_begins(0, 0)) << "nothing has changed yet";
        int waited_at = 0;
        for (int i = 0; r.calls[i] != 0 && waited_at == 0; ++i)
            if (idle.empty_pump(static_cast<std::uint32_t>(r.calls[i]))) waited_at = i + 1;
        EXPECT_EQ(waited_at, r.waits_at) << r.why;
        EXPECT_TRUE(idle.empty_pump('z')) << r.why << ": once idle, every empty pump waits";
        EXPECT_FALSE(idle.pump_begins(0, 0));
        EXPECT_TRUE(idle.empty_pump('a')) << r.why << ": a pump with nothing changed stays idle";
    }

    // Each way out of idle: a program change, a screen write, input or a key waiting; the calls
    // made before it count no more.
    struct Case {
        const char* what;
        void (*wake)(IdleDetector&);
    };
    const Case cases[] = {
        {"a settings call", [](IdleDetector& d) { EXPECT_TRUE(d.pump_begins(1, 0)); }},
        {"a screen write", [](IdleDetector& d) { EXPECT_TRUE(d.pump_begins(0, 1)); }},
        {"input, a key or a tick edge", [](IdleDetector& d) { d.active(); }},
    };
    for (const auto& c : cases) {
        IdleDetector d;
        d.empty_pump('a');
        ASSERT_TRUE(d.empty_pump('a'));
        c.wake(d);
        EXPECT_FALSE(d.empty_pump('a')) << c.what;
        EXPECT_FALSE(d.empty_pump('b')) << c.what;
        EXPECT_TRUE(d.empty_pump('a')) << c.what << ": idle again once the loop comes round";
    }
}

TEST(TickWatch, BoundsWaitsByTheNextEdgeOnlyWhileTheProgramReadsTicks) {
    TickWatch watch;
    const std::uint64_t origin = 1'000'000'000;  // the time of day at Clock time 0
    EXPECT_FALSE(watch.edge_us(50)) << "the program never read the count";
    EXPECT_FALSE(watch.edge_passed(50, origin + 50));
    EXPECT_FALSE(watch.count_ends_us(50));

    watch.tick_read(1000, origin + 1000);
    const std::uint64_t now = 2000;
    EXPECT_FALSE(watch.edge_passed(now, origin + now));
    const auto edge = watch.edge_us(now);
    ASSERT_TRUE(edge);
    EXPECT_GT(*edge, now);
    EXPECT_EQ(*edge, machine::next_tick_edge_us(origin + 1000) - origin);
    EXPECT_EQ(machine::ticks_at(origin + *edge), machine::ticks_at(origin + now) + 1) << "exactly the next edge";
    EXPECT_EQ(watch.count_ends_us(now), edge) << "input read from the edge on waits for the next read";
    // When input read counts as read: the first read from the edge on brings what came by it.
    EXPECT_EQ(watch.input_read(now), now);
    EXPECT_EQ(watch.input_read(*edge + 30), *edge - 1) << "the wake at the edge: what came by it";
    EXPECT_EQ(watch.input_read(*edge + 40), *edge + 40) << "later reads: after the edge";

    // At the edge, once: the program is about to act; the next edge is then the bound.
    EXPECT_TRUE(watch.edge_passed(*edge, origin + *edge));
    EXPECT_FALSE(watch.edge_passed(*edge + 1, origin + *edge + 1)) << "once an edge";
    const auto next = watch.edge_us(*edge + 1);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, machine::next_tick_edge_us(origin + *edge) - origin);
    EXPECT_EQ(watch.count_ends_us(*edge + 1), edge) << "the count the program read still ends at the first edge";
    watch.tick_read(*edge + 5, origin + *edge + 5);
    EXPECT_EQ(watch.count_ends_us(*edge + 5), next) << "read again: its count ends at the next edge";
    EXPECT_EQ(watch.input_read(*next), *next - 1) << "and the first read at that edge is again before it";

    EXPECT_TRUE(watch.edge_us(*edge + 5 + TickWatch::kWatchUs - 1));
    EXPECT_FALSE(watch.edge_us(*edge + 5 + TickWatch::kWatchUs))
        << "a count not read for the watch's time: not timing by it any more";
    EXPECT_FALSE(watch.count_ends_us(*edge + 5 + TickWatch::kWatchUs));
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
    constexpr std::uint64_t kHoldUs = 4000;  // the hold the pump's invariants promise
    const auto report = [](int x, std::uint8_t buttons) {
        return QueuedInput{QueuedInput::kPointer, buttons, x, 0};
    };
    for (const bool poll : {true, false}) {
        InputQueue q;
        EXPECT_FALSE(q.next(0));
        q.push(report(1, 1));
        q.push(report(2, 1));
        q.push(QueuedInput{QueuedInput::kKey, 0, 0x1C0D, 0});
        ASSERT_EQ(q.next(100)->a, 1);
        q.hold_after_button_change(100);
        EXPECT_TRUE(q.holding());
        EXPECT_EQ(q.hold_until_us(), 100 + kHoldUs);
        EXPECT_FALSE(q.next(100 + kHoldUs - 1)) << "held: keys wait in order too";
        std::uint64_t at = 100 + kHoldUs;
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

    // A click read in one batch: the press's hold ends with the program's poll, the release's
    // hold waits for a poll of its own, or the second button change goes by unseen.
    InputQueue click;
    click.push(report(1, 1));
    click.push(report(1, 0));
    click.push(report(2, 0));
    ASSERT_EQ(click.next(0)->buttons, 1);
    click.hold_after_button_change(0);
    click.polled();
    ASSERT_EQ(click.next(10)->buttons, 0) << "the release, after the poll that saw the press";
    click.hold_after_button_change(10);
    EXPECT_FALSE(click.next(11)) << "the poll before the release does not end its hold";
    EXPECT_FALSE(click.next(10 + kHoldUs - 1));
    click.polled();
    EXPECT_EQ(click.next(12)->a, 2) << "the release's own poll";
}

TEST(InputQueue, InputReadAfterATickEdgeWaitsForTheProgramToReadTheCount) {
    const auto read_at = [](int x, std::uint64_t read_us) {
        return QueuedInput{QueuedInput::kPointer, 0, x, 0, read_us};
    };
    constexpr std::uint64_t kCountEnds = 10'000;  // the count the program read last ends here
    // Each row: when the report was read, when it is asked for, and the end of the count the
    // program read last by then (none: it is not timing); whether it is given.
    struct Row {
        std::uint64_t read_us, at_us;
        std::optional<std::uint64_t> count_ends_us;
        bool given;
        const char* why;
    };
    const Row rows[] = {
        {9'999, 10'050, kCountEnds, true, "read before the edge: counted in the period it came in"},
        {10'000, 10'050, kCountEnds, false, "read at the edge: waits for the program to see the new count"},
        {10'000, 10'050, kCountEnds + 54'925, true, "the program has read the new count"},
        {10'000, 10'050, std::nullopt, true, "not timing any more"},
        {10'000, 10'000 + 4000 - 1, kCountEnds, false, "the program does not read the count: still waits"},
        {10'000, 10'000 + 4000, kCountEnds, true, "... as long as a button hold at most"},
    };
    for (const auto& r : rows) {
        InputQueue q;
        q.push(read_at(1, r.read_us));
        q.push(read_at(2, r.read_us));
        const auto first = q.next(r.at_us, r.count_ends_us);
        EXPECT_EQ(first.has_value(), r.given) << r.why;
        if (!r.given) {
            EXPECT_EQ(*q.held_until_us(r.count_ends_us), r.read_us + 4000) << r.why;
            ASSERT_TRUE(q.next(r.at_us, *r.count_ends_us + 54'925)) << r.why << ": given once the count is read";
        }
        EXPECT_EQ(q.next(r.at_us, std::nullopt)->a, 2) << r.why << ": in order";
    }
}
