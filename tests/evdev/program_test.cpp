// The whole program with its mouse from a recording or a device: the cursor follows the
// mickeys, the buttons come through, an unplugged device leaves a still mouse, and a missing
// one gives "Mouse not installed".
#include <gtest/gtest.h>

#include "host/evdev/mouse_source.h"
#include "host/evdev/source_select.h"
#include "fake_device.h"
#include "records.h"
#include "sourced_run.h"

namespace {

using namespace evdev_test;
using host::evdev::select_mouse_source;

constexpr std::int64_t ms(std::int64_t v) {
    return v * 1000;
}
constexpr std::int64_t kMainScreenUs = ms(3000);

machine::Registers mouse_status(machine::Machine& m) {
    machine::Registers r;
    r.ax = 3;
    m.interrupt(0x33, r);
    return r;
}

struct MotionCase {
    const char* name;
    int ratio_x, ratio_y;  // 0: the default after reset (8 and 16)
    std::vector<std::pair<int, int>> reports;
    const char* panel;  // the position panel afterwards
};

TEST(ProgramWithRecording, CursorMovesByMickeysTimesEightOverTheRatio) {
    const MotionCase cases[] = {
        // y: 5 x 8 / 16 = 2 remainder 8, then (3 x 8 + 8) / 16 = 2: the remainder is kept.
        {"default ratio", 0, 0, {{5, 5}, {3, 3}}, "X  328  Y  104"},
        // x: 12 reports of 1 at ratio 3 make 32 pixels, y: 10 of 1 at ratio 5 make 16 (116, in the
        // cell at 112).
        {"ratio 3 and 5", 3, 5, std::vector<std::pair<int, int>>(12, {1, 1}), "X  352  Y  112"},
    };
    for (const auto& c : cases) {
        Records r;
        r.push_back(syn(0));  // the recording starts with replay
        std::int64_t t = kMainScreenUs + ms(200);
        for (const auto& [dx, dy] : c.reports) add_motion(r, t += ms(10), dx, dy);
        TempFile file(bytes_of(r));
        auto source = select_mouse_source(file.path().c_str());
        SourcedRun run(*source);
        if (c.ratio_x != 0) {
            run.host.call_at(kMainScreenUs + ms(100), [&] {
                machine::Registers regs;
                regs.ax = 15;
                regs.cx = static_cast<std::uint16_t>(c.ratio_x);
                regs.dx = static_cast<std::uint16_t>(c.ratio_y);
                run.machine.interrupt(0x33, regs);
            });
        }
        std::string panel;
        int status_x = -1, status_y = -1;
        run.host.call_at(kMainScreenUs + ms(600), [&] {
            panel = run.text(61, 13, 14);
            const auto regs = mouse_status(run.machine);
            status_x = regs.cx;
            status_y = regs.dx;
        });
        run.host.type_at(kMainScreenUs + ms(700), "q");
        run.run();
        EXPECT_FALSE(run.host.stopped_by_time_limit()) << c.name;
        EXPECT_EQ(panel, c.panel) << c.name;
        EXPECT_EQ("X  " + std::to_string(status_x) + "  Y  " + std::to_string(status_y), c.panel)
            << c.name;
    }
}

TEST(ProgramWithRecording, ButtonsComeThroughAndSurviveLostEvents) {
    Records r;
    r.push_back(syn(0));
    add_button(r, kMainScreenUs + ms(200), BTN_RIGHT, true);
    add_button(r, kMainScreenUs + ms(300), BTN_MIDDLE, true);
    // The right release and a movement are lost; the recording keeps the last known state.
    r.push_back(rel(kMainScreenUs + ms(400), REL_X, 80));
    r.push_back(dropped(kMainScreenUs + ms(400)));
    r.push_back(key(kMainScreenUs + ms(400), BTN_RIGHT, 0));
    r.push_back(syn(kMainScreenUs + ms(400)));
    r.push_back(key(kMainScreenUs + ms(500), BTN_RIGHT, 0));
    add_button(r, kMainScreenUs + ms(500), BTN_MIDDLE, false);
    TempFile file(bytes_of(r));
    auto source = select_mouse_source(file.path().c_str());
    SourcedRun run(*source);
    std::vector<int> buttons;
    int x_after_loss = -1;
    for (const int at : {250, 350, 450, 550})
        run.host.call_at(kMainScreenUs + ms(at), [&, at] {
            const auto regs = mouse_status(run.machine);
            buttons.push_back(regs.bx);
            if (at == 450) x_after_loss = regs.cx;
        });
    run.host.type_at(kMainScreenUs + ms(700), "q");
    run.run();
    EXPECT_EQ(buttons, (std::vector<int>{2, 6, 6, 0}));
    EXPECT_EQ(x_after_loss, 320);  // no motion invented, none of the lost kept
}

TEST(ProgramWithDevice, UnpluggedWhileRunningLeavesAStillMouseAndTheKeyboard) {
    Pipe pipe;
    host::evdev::DeviceSource device(std::move(pipe.read_end), "/dev/input/event4", relative_caps(2));
    SourcedRun run(device);
    Records moves;
    add_motion(moves, 0, 16, 0);
    run.host.call_at(kMainScreenUs + ms(200), [&] { pipe.write(bytes_of(moves)); });
    run.host.call_at(kMainScreenUs + ms(300), [&] { pipe.write_end.reset(); });
    std::string panel_after;
    int buttons_after = -1;
    run.host.call_at(kMainScreenUs + ms(600), [&] {
        panel_after = run.text(61, 13, 14);
        machine::Registers regs;  // a reset still finds the mouse
        run.machine.interrupt(0x33, regs);
        buttons_after = regs.bx;
    });
    run.host.type_at(kMainScreenUs + ms(700), "q");
    run.run();
    EXPECT_TRUE(device.unplugged());
    EXPECT_EQ(device.fd(), -1);
    EXPECT_FALSE(run.host.stopped_by_time_limit());  // q still quit
    EXPECT_EQ(panel_after, "X  336  Y   96");
    EXPECT_EQ(buttons_after, 2);
    EXPECT_NE(device.message().find("/dev/input/event4"), std::string::npos);
}

// A tablet (the usual virtual machine's pointer) is a mouse now: pointed at a cell, the
// cursor stands on that cell, as it does under a terminal's pointer at that cell.
TEST(ProgramWithDevice, AnAbsolutePointerMovesTheCursorCellForCell) {
    Pipe pipe;
    FakeIoctls io;
    io.any() = usb_tablet();
    const auto caps = host::evdev::probe_capabilities(pipe.read_end.get(), io);
    host::evdev::DeviceSource device(std::move(pipe.read_end), "/dev/input/event6", caps, io);
    SourcedRun run(device);
    const std::vector<std::pair<int, int>> cells = {{1, 1}, {41, 13}, {42, 13}, {42, 14}, {80, 25}, {2, 25}};
    std::vector<std::pair<int, int>> seen;
    std::int64_t at = kMainScreenUs + ms(200);
    for (const auto& [col, row] : cells) {
        // The middle of the cell, in the tablet's 0-32767.
        const int x = ((col - 1) * 8 + 4) * 32768 / 640;
        const int y = ((row - 1) * 8 + 4) * 32768 / 200;
        run.host.call_at(at, [&pipe, x, y, at] {
            pipe.write(bytes_of({abs_ev(at, ABS_X, x), abs_ev(at, ABS_Y, y), syn(at)}));
        });
        run.host.call_at(at + ms(50), [&] {
            const auto regs = mouse_status(run.machine);
            seen.push_back({regs.cx, regs.dx});
        });
        at += ms(100);
    }
    run.host.type_at(at, "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.host.stdout_text().find("Mouse not installed"), std::string::npos);
    std::vector<std::pair<int, int>> want;
    for (const auto& [col, row] : cells) want.push_back({(col - 1) * 8, (row - 1) * 8});
    EXPECT_EQ(seen, want);
}

TEST(ProgramWithDevice, MissingDeviceIsMouseNotInstalled) {
    TempDir dir;
    const std::string missing = (dir.path() / "event9").string();
    auto source = select_mouse_source(missing.c_str());
    SourcedRun run(*source);
    EXPECT_EQ(run.run(), 1);
    EXPECT_NE(run.host.stdout_text().find(" Mouse not installed\n"), std::string::npos)
        << run.host.stdout_text();
    EXPECT_EQ(source->message(), "mousetest: " + missing + ": no such device or recording");
}

}  // namespace
