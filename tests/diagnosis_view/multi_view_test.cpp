// Several devices on one screen, on the headless host in virtual time: the row of the device
// that moves is the one whose figures move, a row's count of the last second falls to 0 a
// second after its last report (and then the view idles), held buttons and wheel steps, a
// device that goes away and comes back, and r resetting every row.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diagnosis_view/diagnosis_screen.h"
#include "diagnosis_view/multi_view.h"
#include "evdev/records.h"
#include "host/headless/headless_host.h"
#include "support/screen_text.h"

namespace {

using namespace evdev_test;

constexpr host::headless::HeadlessHost::Options kHostOptions{.step_us = 1};

// A row's figures as shown: the columns of the screen, spaces trimmed.
std::map<std::string, std::string> row_of(const machine::VideoMemory& v, int row) {
    const std::string line = testing_support::row_text(v.bytes(), 1, row, 80);
    auto field = [&](int first_col, int last_col) {
        std::string s = line.substr(static_cast<std::size_t>(first_col - 1), static_cast<std::size_t>(last_col - first_col + 1));
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    };
    return {{"label", field(2, 24)}, {"last", field(26, 31)},   {"rate", field(33, 38)},
            {"median", field(40, 47)}, {"drops", field(49, 53)}, {"missed", field(55, 60)},
            {"held", field(62, 69)},   {"wheel", field(70, 74)}, {"now", field(76, 80)}};
}

struct MultiRun {
    host::headless::HeadlessHost host{kHostOptions};
    diagnosis_view::MultiDiagnosis multi{{"event5 Logitech G Pro", "event6 QEMU USB Tablet"}, 25'000, 0};
    diagnosis_view::PacedInput paced{host, diagnosis_view::Stamps::kBySource};
    machine::Machine m{machine::Host{host, paced, host}};
    std::map<std::uint64_t, std::vector<std::map<std::string, std::string>>> seen;  // rows 4 and 5 at a time
    std::map<std::uint64_t, std::string> status_seen;                               // row 7

    // Frames of device at the host's virtual time, which is also the stamps' clock.
    void frame_at(std::uint64_t t_us, std::size_t device, Records r) {
        host.call_at(t_us, [this, device, r, t_us]() mutable {
            for (auto& ev : r) ev = testing_support::ev(static_cast<std::int64_t>(t_us), ev.type, ev.code, ev.value);
            multi.add_report(device, r);
        });
    }
    void look_at(std::uint64_t t_us) {
        host.call_at(t_us, [this, t_us] {
            seen[t_us] = {row_of(m.video(), 4), row_of(m.video(), 5)};
            status_seen[t_us] = testing_support::row_text(m.video().bytes(), 1, 7, 80);
        });
    }
    int run(std::uint64_t quit_us) {
        host.type_at(quit_us, "q");
        return diagnosis_view::run_multi_view(m, host, multi, [this] { return static_cast<std::int64_t>(host.now_us()); },
                                              paced);
    }
};

TEST(MultiView, TheRowThatMovesIsTheMouseMoved) {
    MultiRun r;
    // Device 0 at 1,000 reports a second for 200 ms from 0.1 s, the left button held from
    // 0.15 s, two wheel steps; device 1 still.
    for (int k = 0; k < 200; ++k) r.frame_at(100'000 + k * 1'000, 0, {rel(0, REL_X, 3), syn(0)});
    r.frame_at(150'500, 0, {key(0, BTN_LEFT, 1), syn(0)});
    r.frame_at(160'500, 0, {rel(0, REL_WHEEL, 1), rel(0, REL_WHEEL_HI_RES, 120), syn(0)});
    r.frame_at(170'500, 0, {rel(0, REL_WHEEL, -1), rel(0, REL_WHEEL_HI_RES, -120), syn(0)});
    r.look_at(330'000);
    r.look_at(1'350'000);  // over a second after device 0's last report (0.299 s)
    r.look_at(1'900'000);
    EXPECT_EQ(r.run(2'000'000), 0);

    const auto& moving = r.seen.at(330'000);
    EXPECT_EQ(moving[0].at("label"), "event5 Logitech G Pro");
    EXPECT_EQ(moving[0].at("last"), "203");  // 200 motion reports, the press and two wheel frames
    EXPECT_EQ(moving[0].at("rate"), "1000");
    EXPECT_EQ(moving[0].at("median"), "1.00ms");
    EXPECT_EQ(moving[0].at("held"), "L");
    EXPECT_EQ(moving[0].at("wheel"), "2");
    EXPECT_EQ(moving[0].at("now"), "here");
    EXPECT_EQ(moving[1].at("last"), "0");
    EXPECT_EQ(moving[1].at("rate"), "-");
    EXPECT_EQ(moving[1].at("held"), "-");

    // A second after its last report its count is 0 again; the figures stay.
    const auto& still = r.seen.at(1'350'000);
    EXPECT_EQ(still[0].at("last"), "0");
    EXPECT_EQ(still[0].at("rate"), "1000");
    // Then nothing waits with a deadline: the view sleeps until input.
    for (const auto& w : r.host.waits()) {
        if (w.t_us > 1'400'000 && w.t_us < 1'950'000) {
            EXPECT_FALSE(w.deadline_us) << "a wait at " << w.t_us;
        }
    }
}

TEST(MultiView, ADeviceThatGoesAndComesBackAndAReset) {
    MultiRun r;
    r.frame_at(100'000, 1, {abs_ev(0, ABS_X, 5), syn(0)});
    r.host.call_at(200'000, [&] { r.multi.disconnected(1, 200'000); });
    r.look_at(300'000);
    r.host.call_at(2'700'000, [&] { r.multi.reconnected(1, 2'700'000); });
    r.frame_at(2'800'000, 1, {abs_ev(0, ABS_X, 9), syn(0)});
    r.look_at(2'900'000);
    r.host.type_at(3'000'000, "r");
    r.look_at(3'100'000);
    EXPECT_EQ(r.run(3'200'000), 0);

    EXPECT_EQ(r.seen.at(300'000)[1].at("now"), "gone");
    EXPECT_EQ(r.status_seen.at(300'000).substr(0, 60), " event6 QEMU USB Tablet: disconnected at 0.2 s (1 time)     ");
    EXPECT_EQ(r.seen.at(2'900'000)[1].at("now"), "back");
    EXPECT_EQ(r.seen.at(2'900'000)[1].at("last"), "1");  // its reports after the return count
    EXPECT_NE(r.status_seen.at(2'900'000).find("event6 QEMU USB Tablet: back at 2.7 s after 2.5 s; gone 1 time, 2.5 s in all"),
              std::string::npos)
        << r.status_seen.at(2'900'000);
    EXPECT_EQ(r.seen.at(3'100'000)[1].at("last"), "0");
    EXPECT_EQ(r.seen.at(3'100'000)[0].at("now"), "here");
}

}  // namespace

namespace {

// One followed device: its comings and goings on the bottom line, in place of the totals.
TEST(SingleView, AFollowedDeviceSaysWhenItWentAndCameBack) {
    diagnosis_view::ConnectionStatus c(1'000'000);
    machine::VideoMemory video;
    const diagnosis::MouseDiagnosis d;
    const auto line25 = [&] {
        diagnosis_view::draw_diagnosis(video, d.figures(), "a mouse", true, c.text());
        std::string row = testing_support::row_text(video.bytes(), 1, 25, 80);
        return row.erase(row.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(line25(), " 0 events, 0 frames, 0 motion reports over 0.000 s");
    c.disconnected(13'300'000);
    EXPECT_EQ(line25(), " disconnected at 12.3 s (1 time)");
    c.reconnected(16'600'000);
    c.disconnected(20'000'000);
    c.reconnected(20'500'000);
    EXPECT_EQ(line25(), " back at 19.5 s after 0.5 s; gone 2 times, 3.8 s in all");
}

}  // namespace
