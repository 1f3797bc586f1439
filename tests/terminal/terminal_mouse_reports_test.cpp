// The terminal's mouse as reports for the observers: the records an event device would give for
// each of the terminal's mouse reports, wheel steps and extra buttons, while the driver gets
// only the pointer reports.
#include <gtest/gtest.h>

#include <linux/input.h>

#include <tuple>
#include <utility>
#include <vector>

#include "host/terminal/terminal_mouse_source.h"

namespace {

using host::terminal::MouseExtra;
using host::terminal::MouseReport;
using host::terminal::TerminalMouseSource;

using Event = std::tuple<std::int64_t, int, int, int>;  // time us, type, code, value
using Events = std::vector<Event>;

class DeviceReports final : public host::MouseEventObserver {
public:
    void device_report(std::span<const input_event> events) override {
        Events f;
        for (const auto& e : events)
            f.emplace_back(std::int64_t{e.input_event_sec} * 1'000'000 + e.input_event_usec, e.type,
                           e.code, e.value);
        reports.push_back(f);
    }
    std::vector<Events> reports;
};

class Pointer final : public machine::InputSink {
public:
    void key_pressed(std::uint16_t) override {}
    void pointer_report(const machine::PointerReport& r) override {
        reports.emplace_back(r.pixel_x, r.pixel_y, r.buttons);
        mickeys.emplace_back(r.dx_mickeys, r.dy_mickeys);
    }
    void mickey_report(int, int, std::uint8_t) override { ++mickey_reports; }
    void input_closed() override {}
    std::vector<std::tuple<int, int, int>> reports;
    std::vector<std::pair<int, int>> mickeys;  // given with each pointer report
    int mickey_reports = 0;
};

TEST(TerminalMouseReports, ReportsWheelStepsAndExtraButtonsAsDeviceRecords) {
    TerminalMouseSource source;
    DeviceReports reports;
    source.add_observer(reports);
    std::int64_t now = 5'000'000;
    source.set_stamp_clock([&now] { return now; });
    Pointer pointer;

    source.deliver(MouseReport{10, 5, false, 0, true}, pointer);  // the first: no motion
    now += 8'000;
    source.deliver(MouseReport{12, 4, false, 1, false}, pointer);  // moved and pressed
    now += 8'000;
    source.deliver(MouseExtra{4, true, 0, 12, 4, false});
    source.deliver(MouseExtra{5, true, 16, 12, 4, false});
    source.deliver(MouseExtra{6, true, 0, 12, 4, false});
    source.deliver(MouseExtra{7, true, 4, 12, 4, false});
    now += 1;
    for (int b = 8; b <= 11; ++b) source.deliver(MouseExtra{b, true, 0, 12, 4, false});
    source.deliver(MouseExtra{9, false, 0, 12, 4, false});
    source.deliver(MouseExtra{12, true, 0, 12, 4, false});  // no such button: nothing
    source.deliver(MouseReport{12, 4, false, 0, false}, pointer);

    const std::int64_t t0 = 5'000'000, t1 = 5'008'000, t2 = 5'016'000, t3 = 5'016'001;
    const std::vector<Events> want = {
        {{t0, EV_SYN, SYN_REPORT, 0}},
        {{t1, EV_REL, REL_X, 16}, {t1, EV_REL, REL_Y, -16}, {t1, EV_KEY, BTN_LEFT, 1}, {t1, EV_SYN, SYN_REPORT, 0}},
        {{t2, EV_REL, REL_WHEEL, 1}, {t2, EV_REL, REL_WHEEL_HI_RES, 120}, {t2, EV_SYN, SYN_REPORT, 0}},
        {{t2, EV_REL, REL_WHEEL, -1}, {t2, EV_REL, REL_WHEEL_HI_RES, -120}, {t2, EV_SYN, SYN_REPORT, 0}},
        {{t2, EV_REL, REL_HWHEEL, -1}, {t2, EV_REL, REL_HWHEEL_HI_RES, -120}, {t2, EV_SYN, SYN_REPORT, 0}},
        {{t2, EV_REL, REL_HWHEEL, 1}, {t2, EV_REL, REL_HWHEEL_HI_RES, 120}, {t2, EV_SYN, SYN_REPORT, 0}},
        {{t3, EV_KEY, BTN_SIDE, 1}, {t3, EV_SYN, SYN_REPORT, 0}},
        {{t3, EV_KEY, BTN_EXTRA, 1}, {t3, EV_SYN, SYN_REPORT, 0}},
        {{t3, EV_KEY, BTN_FORWARD, 1}, {t3, EV_SYN, SYN_REPORT, 0}},
        {{t3, EV_KEY, BTN_BACK, 1}, {t3, EV_SYN, SYN_REPORT, 0}},
        {{t3, EV_KEY, BTN_EXTRA, 0}, {t3, EV_SYN, SYN_REPORT, 0}},
        {{t3, EV_KEY, BTN_LEFT, 0}, {t3, EV_SYN, SYN_REPORT, 0}},
    };
    EXPECT_EQ(reports.reports, want);
    // The driver saw the three pointer reports and nothing else.
    EXPECT_EQ(pointer.reports, (std::vector<std::tuple<int, int, int>>{{72, 32, 0}, {88, 24, 1}, {88, 24, 0}}));
    EXPECT_EQ(pointer.mickey_reports, 0);
    // The driver is given the mickeys the observers got.
    EXPECT_EQ(pointer.mickeys, (std::vector<std::pair<int, int>>{{0, 0}, {16, -16}, {0, 0}}));
}

}  // namespace
