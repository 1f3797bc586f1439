// The report assembler: which record sequences make which driver's reports, which events each
// report keeps for the observers, what each record asks of the caller, and recovery from lost
// events.
#include "host/evdev/report_assembler.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <tuple>

#include "records.h"

namespace {

using namespace evdev_test;
using host::evdev::Assembled;
using host::evdev::DeviceState;
using host::evdev::DriverReport;
using host::evdev::ReportAssembler;
using Kind = host::evdev::Assembled::Kind;

// A device's answer to a read-back with only the buttons given. Bit n stands for the button
// BTN_LEFT + n, so 1 is left, 2 right, 4 middle and 8 side; a touch has a bit of its own,
// kTouchBit.
DeviceState held(host::evdev::ButtonBits buttons) { return DeviceState{buttons, {}, {}}; }

// Pushes all records through one new assembler and keeps just the driver's part of each result.
// Requests for a read-back are ignored, so a loss in these records is never answered and the
// assembler has to carry on without it.
std::vector<Report> assemble(const Records& records) {
    ReportAssembler a;
    std::vector<Report> out;
    for (const auto& r : records)
        if (auto f = a.push(r).driver) out.push_back(Report{f->dx_mickeys, f->dy_mickeys, f->buttons});
    return out;
}

// An empty list of reports means that the driver must see nothing at all from the records.
struct Case {
    const char* name;
    Records records;
    std::vector<Report> reports;
};

// The buttons in a report are the whole state after it, not the change: left, right and middle
// pressed in turn give 1, 3 and 7, and releasing left and right under one SYN_REPORT goes straight
// from 7 to 4. A report reaches the driver only if there is motion or the state differs from the
// last one, which is why a press and release under one SYN_REPORT vanish.
TEST(ReportAssembler, RecordSequencesGiveTheirReports) {
    // Two INT_MAX counts would overflow an int when added, so the limit has to apply while
    // counting and not just to the final sum. In the first loss case the 5 before the marker and
    // the 40 after it both disappear, and so do both presses: the next report is {0, 1, 0} with no
    // button held.
    const Case cases[] = {
        {"motion report", {rel(0, REL_X, 3), rel(0, REL_Y, -2), syn(0)}, {{3, -2, 0}}},
        {"counts of one report add up",
         {rel(0, REL_X, 3), rel(0, REL_X, 4), rel(0, REL_Y, 1), rel(0, REL_Y, -6), syn(0)},
         {{7, -5, 0}}},
        {"each report is one driver's report",
         {rel(0, REL_X, 1), syn(0), rel(1, REL_X, 1), syn(1)},
         {{1, 0, 0}, {1, 0, 0}}},
        {"left, right and middle press and release",
         {key(0, BTN_LEFT, 1), syn(0), key(1, BTN_RIGHT, 1), syn(1), key(2, BTN_MIDDLE, 1), syn(2),
          key(3, BTN_LEFT, 0), key(3, BTN_RIGHT, 0), syn(3), key(4, BTN_MIDDLE, 0), syn(4)},
         {{0, 0, 1}, {0, 0, 3}, {0, 0, 7}, {0, 0, 4}, {0, 0, 0}}},
        {"motion and a button in one report",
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
        {"press and release within one report",
         {key(0, BTN_LEFT, 1), key(0, BTN_LEFT, 0), syn(0)},
         {}},
        {"zero motion and empty reports", {rel(0, REL_X, 0), syn(0), syn(1)}, {}},
        {"nothing before the SYN_REPORT", {rel(0, REL_X, 5), key(0, BTN_LEFT, 1)}, {}},
        {"other types and unknown types are ignored",
         {ev(0, EV_MSC, MSC_SCAN, 1), ev(0, EV_ABS, ABS_X, 100), ev(0, 0x1F, 0, 9),
          ev(0, 0xFFFF, REL_X, 9), ev(0, EV_SYN, SYN_CONFIG, 0), ev(0, EV_SYN, 0xFF, 0),
          rel(0, REL_X, 2), syn(0)},
         {{2, 0, 0}}},
        {"absurd counts are limited, not wrapped",
         {rel(0, REL_X, INT_MAX), rel(0, REL_X, INT_MAX), rel(0, REL_Y, INT_MIN), syn(0)},
         {{ReportAssembler::kMaxReportMickeys, -ReportAssembler::kMaxReportMickeys, 0}}},
        {"lost events: the broken report and the rest up to SYN_REPORT are dropped",
         {rel(0, REL_X, 5), key(0, BTN_LEFT, 1), dropped(0), rel(1, REL_X, 40), key(1, BTN_LEFT, 1),
          syn(1), rel(2, REL_Y, 1), syn(2)},
         {{0, 1, 0}}},
        {"lost events twice before the SYN_REPORT",
         {dropped(0), rel(0, REL_X, 5), dropped(0), rel(0, REL_X, 5), syn(0), rel(1, REL_X, 1),
          syn(1)},
         {{1, 0, 0}}},
    };
    // A mismatch does not stop the loop, so one run lists every failing case by name.
    for (const auto& c : cases) EXPECT_EQ(assemble(c.records), c.reports) << c.name;
}

TEST(ReportAssembler, ReportCarriesTheTimeOfItsSynReport) {
    // The motion and its SYN_REPORT get different stamps on purpose; with equal ones the test
    // could not tell which of the two the report took.
    ReportAssembler a;
    EXPECT_FALSE(a.push(rel(1'000'000, REL_X, 1)).driver);
    const auto f = a.push(syn(2'500'001)).driver;
    ASSERT_TRUE(f);
    EXPECT_EQ(f->time_us, 2'500'001);
}

// What each record asks of the caller, one letter a record: '.' nothing yet, 'R' a report
// with a driver's report, 'o' a report for the observers only, 'B' a read-back of the device.
TEST(ReportAssembler, EachRecordSaysWhatTheCallerDoesNext) {
    // The string in asks must have as many letters as there are records, since every push adds
    // exactly one.
    const struct {
        const char* name;
        Records records;
        const char* asks;
    } cases[] = {
        {"motion: nothing until the SYN_REPORT", {rel(0, REL_X, 1), rel(0, REL_Y, 1), syn(0)}, "..R"},
        {"a report the driver does not see still ends", {rel(0, REL_WHEEL, 1), syn(0), syn(1)}, ".oo"},
        {"other records and SYN_CONFIG are nothing", {key(0, KEY_A, 1), ev(0, EV_SYN, SYN_CONFIG, 0), syn(0)}, "..o"},
        {"a loss: the marker alone, then nothing until the SYN_REPORT that asks for a read-back",
         {rel(0, REL_X, 5), dropped(1), rel(1, REL_X, 40), key(1, BTN_LEFT, 1), syn(1)}, ".o..B"},
        {"a marker inside a loss starts it again", {dropped(0), dropped(1), syn(1)}, "ooB"},
        {"a read-back not answered: the next report goes on", {dropped(0), syn(1), rel(2, REL_X, 1), syn(2)},
         "oB.R"},
    };
    for (const auto& c : cases) {
        // The assembler lives for a whole case because losses and held buttons span records, but
        // not longer, or a loss left unanswered in one case would leak into the next.
        ReportAssembler a;
        std::string asks;
        for (const auto& r : c.records) {
            const Assembled out = a.push(r);
            // The kind is tested before the driver's part because 'R' and 'o' are both kReport and
            // differ only in whether the driver has a report.
            asks += out.kind == Kind::kReadBack ? 'B' : out.kind == Kind::kNothing ? '.' : out.driver ? 'R' : 'o';
            // The rule for callers: there are events exactly when the kind is kReport. A request
            // for a read-back therefore brings none, while the marker of a loss comes as a report
            // holding just itself.
            EXPECT_EQ(out.kind == Kind::kReport, !out.events.empty()) << c.name;
        }
        EXPECT_EQ(asks, c.asks) << c.name;
    }
}

TEST(ReportAssembler, LostEventsResyncTheButtonsFromTheDevice) {
    ReportAssembler a;
    (void)a.push(key(0, BTN_LEFT, 1));
    (void)a.push(syn(0));
    // The right press and the left release are lost.
    EXPECT_NE(a.push(dropped(1)).kind, Kind::kReadBack);
    // The SYN_REPORT that ends the loss brings no driver's report yet; it only asks for the
    // device's state. Its time, 2, is remembered for the answer.
    const Assembled end = a.push(syn(2));
    EXPECT_FALSE(end.driver);
    ASSERT_EQ(end.kind, Kind::kReadBack);

    // Left (1) was the last known state and the device answers right (2), so both bits differ: the
    // driver gets the new state 2 in one report, and the observers get one key event for each
    // changed button.
    const Assembled back = a.read_back(held(2));
    ASSERT_TRUE(back.driver);
    EXPECT_EQ(*back.driver, (DriverReport{0, 0, 2, 2}));
    // The observers are told what the loss changed, at the time the loss ended.
    EXPECT_EQ(events_of(back.events), events_of({key(2, BTN_LEFT, 0), key(2, BTN_RIGHT, 1), syn(2)}));
    // The request is used up by its first answer, so this second one must be ignored altogether,
    // including its claim that no button is held.
    EXPECT_EQ(a.read_back(held(0)).kind, Kind::kNothing) << "answered once";
    // The next release of the right button is a change again.
    (void)a.push(key(3, BTN_RIGHT, 0));
    // This also proves that the ignored answer changed nothing: had it cleared the buttons,
    // releasing the right one would be no change and there would be no report.
    EXPECT_EQ(a.push(syn(3)).driver, (DriverReport{0, 0, 0, 3}));
}

TEST(ReportAssembler, LostEventsKeepTheLastKnownButtonsWhenTheyCannotBeRead) {
    ReportAssembler a;
    (void)a.push(key(0, BTN_MIDDLE, 1));
    (void)a.push(syn(0));
    (void)a.push(dropped(1));
    (void)a.push(key(1, BTN_MIDDLE, 0));
    (void)a.push(syn(1));
    // An answer of nullopt means the device could not be asked. The release of the middle button
    // came within the loss and was thrown away, so the state stays at 4.
    EXPECT_FALSE(a.read_back(std::nullopt).driver);
    EXPECT_EQ(a.buttons(), 4);
    // Unchanged buttons after the device's own answer make no report either.
    (void)a.push(dropped(2));
    (void)a.push(syn(2));
    // The device confirms the 4 already known, so neither the driver nor the observers have
    // anything to hear.
    const Assembled same = a.read_back(held(4));
    EXPECT_FALSE(same.driver);
    EXPECT_TRUE(same.events.empty());
    // A record pushed without a read-back keeps the last known state too.
    (void)a.push(dropped(3));
    (void)a.push(syn(3));
    (void)a.push(rel(4, REL_X, 1));
    // The motion arrives while the request is still open. It is reported as usual, with the middle
    // button still held from before the loss.
    EXPECT_EQ(a.push(syn(4)).driver, (DriverReport{1, 0, 4, 4}));
}

// What each report keeps for the observers: every event of the mouse's vocabulary with its own
// time stamp, in order, ending with the SYN_REPORT; other events are left out.
TEST(ReportAssembler, ReportsKeepEveryEventOfTheMouse) {
    struct EventsCase {
        const char* name;
        Records records;
        std::vector<Records> reports;
    };
    // This list serves as both input and expected output, so an event that is dropped, reordered
    // or restamped shows up as a difference.
    const Records wheels = {rel(5, REL_WHEEL, -1), rel(5, REL_WHEEL_HI_RES, -120),
                            rel(5, REL_HWHEEL, 2), rel(5, REL_HWHEEL_HI_RES, 240), syn(5)};
    // BTN_LEFT to BTN_TASK have consecutive codes, while BTN_TOUCH lies apart from them, so it is
    // worth a check of its own.
    Records all_buttons;
    for (std::uint16_t code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA, BTN_FORWARD,
                               BTN_BACK, BTN_TASK, BTN_TOUCH})
        all_buttons.push_back(key(7, code, 1));
    all_buttons.push_back(syn(7));
    const Records scan_and_time = {ev(8, EV_MSC, MSC_SCAN, 0x90004), key(8, BTN_SIDE, 1),
                                   ev(8, EV_MSC, MSC_TIMESTAMP, 123456), syn(8)};
    // Each inner list is one report. A loss adds a list with just the marker, and the SYN_REPORT
    // that ends it adds none, because it only asks for a read-back.
    const EventsCase cases[] = {
        {"motion", {rel(1, REL_X, 3), rel(1, REL_Y, -2), syn(1)}, {{rel(1, REL_X, 3), rel(1, REL_Y, -2), syn(1)}}},
        {"both wheels, detents and 120ths", wheels, {wheels}},
        {"every mouse button and touch", all_buttons, {all_buttons}},
        {"the scan code and the device's time stamp", scan_and_time, {scan_and_time}},
        {"absolute X and Y", {abs_ev(9, ABS_X, 100), abs_ev(9, ABS_Y, 200), syn(9)},
         {{abs_ev(9, ABS_X, 100), abs_ev(9, ABS_Y, 200), syn(9)}}},
        {"other events are left out",
         {key(1, KEY_A, 1), ev(1, EV_ABS, ABS_PRESSURE, 9), ev(1, EV_ABS, ABS_MT_SLOT, 0),
          key(1, BTN_TOOL_FINGER, 1), ev(1, EV_MSC, MSC_SERIAL, 4), ev(1, EV_LED, 0, 1),
          rel(1, REL_DIAL, 1), rel(1, REL_X, 1), syn(1)},
         {{rel(1, REL_X, 1), syn(1)}}},
        {"an empty report is a report", {syn(1), syn(2)}, {{syn(1)}, {syn(2)}}},
        {"the stamps are the kernel's, report by report",
         {rel(10, REL_X, 1), syn(10), rel(18, REL_X, 1), syn(18), key(1000, BTN_LEFT, 1), syn(1000)},
         {{rel(10, REL_X, 1), syn(10)}, {rel(18, REL_X, 1), syn(18)}, {key(1000, BTN_LEFT, 1), syn(1000)}}},
        {"lost events: the marker alone, the broken report and the rest dropped",
         {rel(1, REL_X, 5), dropped(2), rel(3, REL_X, 40), syn(3), rel(4, REL_Y, 1), syn(4)},
         {{dropped(2)}, {rel(4, REL_Y, 1), syn(4)}}},
    };
    for (const auto& c : cases) {
        ReportAssembler a;
        std::vector<Events> got;
        for (const auto& r : c.records) {
            const Assembled out = a.push(r);
            // The events are copied as plain values before the next push. That also makes them
            // comparable, as input_event has no equality operator.
            if (!out.events.empty()) got.push_back(events_of(out.events));
        }
        std::vector<Events> want;
        for (const auto& f : c.reports) want.push_back(events_of(f));
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST(ReportAssembler, AnEndlessReportIsBoundedAndStillEnds) {
    ReportAssembler a;
    // Three times as many motions as a report can keep. The expected sum below holds only while 3
    // * kMaxReportEvents does not exceed kMaxReportMickeys, so check this test when changing
    // either limit.
    for (std::size_t i = 0; i < 3 * ReportAssembler::kMaxReportEvents; ++i) (void)a.push(rel(1, REL_X, 1));
    const Assembled out = a.push(syn(2));
    ASSERT_TRUE(out.driver);
    // The bound applies to the kept events, not to the counting: the driver still gets the motion
    // of records that were left out for the observers.
    EXPECT_EQ(out.driver->dx_mickeys, static_cast<int>(3 * ReportAssembler::kMaxReportEvents));
    ASSERT_EQ(out.events.size(), ReportAssembler::kMaxReportEvents);
    // The SYN_REPORT has its place within the bound, so observers see a complete ending even when
    // motions before it were left out.
    EXPECT_EQ(event_of(out.events.back()), event_of(syn(2)));
}

// Lost events in the middle of a report and of a press: what the device says it holds when
// asked afterwards wins over what the records said, for the driver and for the observers.
TEST(ReportAssembler, TheButtonsReadBackAfterALossWin) {
    struct LossCase {
        const char* name;
        Records records;       // ends with the SYN_REPORT that ends the loss
        DeviceState now;       // what the device answers
        std::vector<std::uint8_t> driver;  // the driver's buttons reported, in order
        Records read_back;     // what the observers are told after the loss
    };
    // The answer is compared with the state before the loss, not with the records inside it. A
    // right press already reported as 2 and still held according to the device gives nothing new,
    // although a release was seen during the loss. A touch shows the two views: the driver gets
    // the left button, 1, while the observers get BTN_TOUCH itself.
    const LossCase cases[] = {
        {"in the middle of a motion report",
         {rel(1, REL_X, 3), dropped(1), rel(2, REL_X, 3), syn(2)}, held(0), {}, {}},
        {"the press was lost",
         {rel(1, REL_X, 3), dropped(1), syn(2)}, held(1), {1}, {key(2, BTN_LEFT, 1), syn(2)}},
        {"a press seen, then its release lost",
         {key(1, BTN_RIGHT, 1), syn(1), dropped(2), key(3, BTN_RIGHT, 0), syn(3)}, held(2), {2}, {}},
        {"a press inside the broken report, the device says it is up",
         {key(1, BTN_LEFT, 1), dropped(1), syn(2)}, held(0), {}, {}},
        {"a side button lost: the observers hear of it, the driver does not",
         {dropped(1), syn(2)}, held(1U << (BTN_SIDE - BTN_LEFT)), {}, {key(2, BTN_SIDE, 1), syn(2)}},
        {"a touch is the left button",
         {dropped(1), syn(4)}, held(host::evdev::kTouchBit), {1}, {key(4, BTN_TOUCH, 1), syn(4)}},
    };
    for (const auto& c : cases) {
        ReportAssembler a;
        std::vector<std::uint8_t> driver;
        // Declared outside the loop because the result of the last record is needed after it.
        Assembled out;
        for (const auto& r : c.records)
            if ((out = a.push(r)).driver) driver.push_back(out.driver->buttons);
        // Stops the test at once, since without an open request read_back would do nothing and the
        // checks below would mislead.
        ASSERT_EQ(out.kind, Kind::kReadBack) << c.name;
        out = a.read_back(c.now);
        if (out.driver) driver.push_back(out.driver->buttons);
        EXPECT_EQ(driver, c.driver) << c.name;
        EXPECT_EQ(events_of(out.events), events_of(c.read_back)) << c.name;
        // button_bits() covers all buttons, including side and touch, which the driver's buttons
        // leave out or fold into the left one. It must equal the device's answer even where nobody
        // was sent a report.
        EXPECT_EQ(a.button_bits(), c.now.buttons) << c.name;
    }
}

// An absolute pointer: the position is a report of its own, each axis keeping its value
// until it changes; a relative device's absolute events move nothing.
TEST(ReportAssembler, AnAbsolutePointerReportsItsPosition) {
    ReportAssembler a;
    // Gives the place where the pointer starts, and makes this an absolute pointer. The first
    // press is reported at 50, 60 although no axis event has come yet.
    a.set_position(50, 60);
    auto f = a.push(key(1, BTN_LEFT, 1)).driver;
    EXPECT_FALSE(f);
    f = a.push(syn(1)).driver;
    ASSERT_TRUE(f);
    EXPECT_EQ(std::tuple(f->has_position, f->abs_x, f->abs_y, f->buttons), std::tuple(true, 50, 60, 1));
    (void)a.push(abs_ev(2, ABS_X, 70));
    // Only X was sent, so Y keeps its 60.
    f = a.push(syn(2)).driver;
    ASSERT_TRUE(f);
    EXPECT_EQ(std::tuple(f->abs_x, f->abs_y), std::tuple(70, 60));
    (void)a.push(abs_ev(3, ABS_X, 70));
    EXPECT_FALSE(a.push(syn(3)).driver);  // the same place again
    // After a loss the position is read back too.
    (void)a.push(dropped(4));
    (void)a.push(syn(5));
    // Against the last state of button 1 at 70, 60 only X has changed. The driver gets the full
    // position, the observers just the ABS_X event, both at time 5, when the loss ended.
    const Assembled back = a.read_back(DeviceState{1, 90, 60});
    f = back.driver;
    ASSERT_TRUE(f);
    EXPECT_EQ(std::tuple(f->abs_x, f->abs_y, f->time_us), std::tuple(90, 60, 5));
    EXPECT_EQ(events_of(back.events), events_of({abs_ev(5, ABS_X, 90), syn(5)}));

    // Without set_position the same kind of event makes no driver's report.
    ReportAssembler relative;
    (void)relative.push(abs_ev(1, ABS_X, 5));
    EXPECT_FALSE(relative.push(syn(1)).driver);
}

TEST(ReportAssembler, AbsurdTimestampsSaturate) {
    input_event e = syn(0);
    // With a 64-bit long, this many seconds times 1'000'000 does not fit into the result, so it
    // has to stop at the limit instead of wrapping to the other sign.
    e.input_event_sec = LONG_MAX;
    EXPECT_EQ(host::evdev::timestamp_us(e), INT64_MAX);
    e.input_event_sec = LONG_MIN;
    EXPECT_EQ(host::evdev::timestamp_us(e), INT64_MIN);
    // An ordinary time before zero is not clamped and comes back exactly, fraction of a second
    // included.
    EXPECT_EQ(host::evdev::timestamp_us(syn(-1'500'000)), -1'500'000);
}

}  // namespace
