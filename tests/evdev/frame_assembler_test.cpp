// The frame assembler: which record sequences make which reports, and recovery from lost
// events.
#include "host/evdev/frame_assembler.h"

#include <gtest/gtest.h>

#include <climits>

#include "records.h"

namespace {

using namespace evdev_test;
using host::evdev::FrameAssembler;
using host::evdev::MouseFrame;

// Pushes hand-made records into an assembler one by one and checks what comes out. Motion and
// buttons build up until a SYN_REPORT, which yields a frame only when there is motion or a button
// change. After a SYN_DROPPED, records are discarded up to the next SYN_REPORT, and the caller may
// then pass the device's real buttons to resync. This helper never does so and leaves out the
// frame times; the tests after the table drive the assembler directly to cover both.
std::vector<Report> assemble(const Records& records) {
    FrameAssembler a;
    std::vector<Report> out;
    for (const auto& r : records)
        if (auto f = a.push(r)) out.push_back(Report{f->dx_mickeys, f->dy_mickeys, f->buttons});
    return out;
}

struct Case {
    const char* name;
    Records records;
    // Each report is dx, dy and the buttons held, as bits: left 1, right 2, middle 4. All three
    // down is 7, and letting go of left and right leaves 4.
    std::vector<Report> reports;
};

TEST(FrameAssembler, RecordSequencesGiveTheirReports) {
    // Two INT_MAX counts would overflow an int if simply added, so the sum must stop at the limit.
    // In the first lost events case the left press before the drop goes with its broken frame, so
    // the next report has buttons 0, not 1.
    const Case cases[] = {
        {"motion frame", {rel(0, REL_X, 3), rel(0, REL_Y, -2), syn(0)}, {{3, -2, 0}}},
        {"counts of one frame add up",
         {rel(0, REL_X, 3), rel(0, REL_X, 4), rel(0, REL_Y, 1), rel(0, REL_Y, -6), syn(0)},
         {{7, -5, 0}}},
        {"each frame is one report",
         {rel(0, REL_X, 1), syn(0), rel(1, REL_X, 1), syn(1)},
         {{1, 0, 0}, {1, 0, 0}}},
        {"left, right and middle press and release",
         {key(0, BTN_LEFT, 1), syn(0), key(1, BTN_RIGHT, 1), syn(1), key(2, BTN_MIDDLE, 1), syn(2),
          key(3, BTN_LEFT, 0), key(3, BTN_RIGHT, 0), syn(3), key(4, BTN_MIDDLE, 0), syn(4)},
         {{0, 0, 1}, {0, 0, 3}, {0, 0, 7}, {0, 0, 4}, {0, 0, 0}}},
        {"motion and a button in one frame",
         {rel(0, REL_X, -1), key(0, BTN_LEFT, 1), syn(0)},
         {{-1, 0, 1}}},
        {"autorepeat means held", {key(0, BTN_LEFT, 2), syn(0)}, {{0, 0, 1}}},
        {"wheels make no report",
         {rel(0, REL_WHEEL, 1), rel(0, REL_WHEEL_HI_RES, 120), syn(0), rel(1, REL_HWHEEL, -1),
          rel(1, REL_HWHEEL_HI_RES, -120), syn(1)},
         {}},
        {"other buttons make no report",
         {key(0, BTN_SIDE, 1), syn(0), key(1, BTN_EXTRA, 1), syn(1), key(2, KEY_A, 1), syn(2)},
         {}},
        {"a button already held again makes no report",
         {key(0, BTN_LEFT, 1), syn(0), key(1, BTN_LEFT, 1), syn(1)},
         {{0, 0, 1}}},
        {"press and release within one frame",
         {key(0, BTN_LEFT, 1), key(0, BTN_LEFT, 0), syn(0)},
         {}},
        {"zero motion and empty frames", {rel(0, REL_X, 0), syn(0), syn(1)}, {}},
        {"nothing before the SYN_REPORT", {rel(0, REL_X, 5), key(0, BTN_LEFT, 1)}, {}},
        {"other types and unknown types are ignored",
         {ev(0, EV_MSC, MSC_SCAN, 1), ev(0, EV_ABS, ABS_X, 100), ev(0, 0x1F, 0, 9),
          ev(0, 0xFFFF, REL_X, 9), ev(0, EV_SYN, SYN_CONFIG, 0), ev(0, EV_SYN, 0xFF, 0),
          rel(0, REL_X, 2), syn(0)},
         {{2, 0, 0}}},
        {"absurd counts are limited, not wrapped",
         {rel(0, REL_X, INT_MAX), rel(0, REL_X, INT_MAX), rel(0, REL_Y, INT_MIN), syn(0)},
         {{FrameAssembler::kMaxFrameMickeys, -FrameAssembler::kMaxFrameMickeys, 0}}},
        {"lost events: the broken frame and the rest up to SYN_REPORT are dropped",
         {rel(0, REL_X, 5), key(0, BTN_LEFT, 1), dropped(0), rel(1, REL_X, 40), key(1, BTN_LEFT, 1),
          syn(1), rel(2, REL_Y, 1), syn(2)},
         {{0, 1, 0}}},
        {"lost events twice before the SYN_REPORT",
         {dropped(0), rel(0, REL_X, 5), dropped(0), rel(0, REL_X, 5), syn(0), rel(1, REL_X, 1),
          syn(1)},
         {{1, 0, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(assemble(c.records), c.reports) << c.name;
}

TEST(FrameAssembler, FrameCarriesTheTimeOfItsSynReport) {
    FrameAssembler a;
    EXPECT_FALSE(a.push(rel(1'000'000, REL_X, 1)));
    const auto f = a.push(syn(2'500'001));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->time_us, 2'500'001);
}

TEST(FrameAssembler, LostEventsResyncTheButtonsFromTheDevice) {
    FrameAssembler a;
    a.push(key(0, BTN_LEFT, 1));
    a.push(syn(0));
    // The right press and the left release are lost.
    a.push(dropped(1));
    // The drop alone does not ask for a resync: that waits for the SYN_REPORT ending the discarded
    // stretch, which itself gives no frame.
    EXPECT_FALSE(a.resync_pending());
    EXPECT_FALSE(a.push(syn(2)));
    ASSERT_TRUE(a.resync_pending());

    // The last known state is 1 (left) and the device says 2 (right), so the difference makes a
    // frame without motion, stamped with the time of the SYN_REPORT.
    const auto f = a.resync(std::uint8_t{2});
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (MouseFrame{0, 0, 2, 2}));
    EXPECT_FALSE(a.resync_pending());
    // The next release of the right button is a change again.
    a.push(key(3, BTN_RIGHT, 0));
    // This is a change only because resync stored 2: from the old 1, releasing right would leave 1
    // and give no frame.
    EXPECT_EQ(a.push(syn(3)), (MouseFrame{0, 0, 0, 3}));
}

TEST(FrameAssembler, LostEventsKeepTheLastKnownButtonsWhenTheyCannotBeRead) {
    FrameAssembler a;
    a.push(key(0, BTN_MIDDLE, 1));
    a.push(syn(0));
    a.push(dropped(1));
    a.push(key(1, BTN_MIDDLE, 0));
    a.push(syn(1));
    // No answer from the device leaves 4 in place, even though a release was among the discarded
    // records.
    EXPECT_FALSE(a.resync(std::nullopt));
    EXPECT_EQ(a.buttons(), 4);
    // Unchanged buttons after the device's own answer make no report either.
    a.push(dropped(2));
    a.push(syn(2));
    EXPECT_FALSE(a.resync(std::uint8_t{4}));
    // A record pushed without resync keeps the last known state too.
    a.push(dropped(3));
    a.push(syn(3));
    a.push(rel(4, REL_X, 1));
    EXPECT_EQ(a.push(syn(4)), (MouseFrame{1, 0, 4, 4}));
}

TEST(FrameAssembler, AbsurdTimestampsSaturate) {
    input_event e = syn(0);
    // This many seconds in microseconds does not fit in 64 bits, so the result must stop at the
    // end of the range instead of wrapping to the other sign.
    e.input_event_sec = LONG_MAX;
    EXPECT_EQ(host::evdev::timestamp_us(e), INT64_MAX);
    e.input_event_sec = LONG_MIN;
    EXPECT_EQ(host::evdev::timestamp_us(e), INT64_MIN);
    EXPECT_EQ(host::evdev::timestamp_us(syn(-1'500'000)), -1'500'000);
}

}  // namespace
