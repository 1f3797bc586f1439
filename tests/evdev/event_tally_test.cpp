// The lines said at exit about what the driver does not show: the wheel's detents by
// direction, presses of the buttons past the third, and the kernel's lost events.
#include "host/mouse_event_tally.h"

#include <gtest/gtest.h>

#include "records.h"

namespace {

using namespace evdev_test;

// Hands each case's reports, one vector of records at a time, to a tally of its own and compares
// the lines it gives once all are in. An empty list of lines means the tally must stay silent, as
// it does for plain motion with left and middle presses.
TEST(EventTally, SaysWhatArrivedOnlyWhenSomethingDid) {
    struct Case {
        const char* name;
        std::vector<Records> reports;
        std::vector<std::string> lines;
    };
    // Each detent comes with its 120 hi-res units, yet only REL_WHEEL may count: wheel(2) adds 2,
    // and a hi-res record alone adds nothing.
    auto wheel = [](int detents) {
        return Records{rel(1, REL_WHEEL, detents), rel(1, REL_WHEEL_HI_RES, detents * 120), syn(1)};
    };
    // All three press and release pairs share one report, which leaves the button as it was, so
    // only counting the press records gives 3.
    Records side_presses;
    for (int i = 0; i < 3; ++i) {
        side_presses.push_back(key(1, BTN_SIDE, 1));
        side_presses.push_back(key(1, BTN_SIDE, 0));
    }
    side_presses.push_back(syn(1));
    std::vector<Records> example;
    // Up and down are summed apart: 7 reports of 2 make 14 up and 9 of -1 make 9 down, not a net 5
    // up.
    for (int i = 0; i < 7; ++i) example.push_back(wheel(2));
    for (int i = 0; i < 9; ++i) example.push_back(wheel(-1));
    example.push_back(side_presses);
    const Case cases[] = {
        {"motion and the three buttons only",
         {{rel(1, REL_X, 4), key(1, BTN_LEFT, 1), syn(1)}, {key(2, BTN_MIDDLE, 1), syn(2)}},
         {}},
        {"the example", example,
         {"mousetest: also seen: wheel 14 up 9 down, side button 3 presses"}},
        {"hi-res alone is no detent; a tilt wheel; one press; held is no press",
         {{rel(1, REL_WHEEL_HI_RES, 15), syn(1)},
          {rel(1, REL_HWHEEL, -1), syn(1), rel(1, REL_HWHEEL, 3), syn(1)},
          {key(1, BTN_EXTRA, 1), key(1, BTN_EXTRA, 2), key(1, BTN_BACK, 0), syn(1)},
          {key(1, BTN_FORWARD, 1), key(1, BTN_TASK, 1), key(1, BTN_BACK, 1), syn(1)}},
         {"mousetest: also seen: wheel 1 left 3 right, extra button 1 press, forward button 1 "
          "press, back button 1 press, task button 1 press"}},
        {"lost events",
         {{dropped(1)}, {dropped(2)}, {dropped(3)}, wheel(1)},
         {"mousetest: the kernel dropped reports 3 times: the reader fell behind",
          "mousetest: also seen: wheel 1 up"}},
        {"once", {{dropped(1)}},
         {"mousetest: the kernel dropped reports 1 time: the reader fell behind"}},
    };
    for (const auto& c : cases) {
        host::MouseEventTally tally;
        for (const auto& f : c.reports) tally.device_report(f);
        EXPECT_EQ(tally.exit_lines(), c.lines) << c.name;
    }
}

}  // namespace
