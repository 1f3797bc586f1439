// The tracking speed test on the headless host: mickey reports scripted in virtual time, the
// speed line read from row 22 while the test runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "screen_log.h"

using testing_support::click;
using measure_tests::ScreenLog;
using testing_support::kMainScreenUs;
using testing_support::ms;
using testing_support::ProgramRun;

namespace {

constexpr int kCol = 40, kRow = 15;  // inside the "Tracking Speed" box
constexpr std::uint64_t kStart = kMainScreenUs;
constexpr char kZeroLine[] = "X =    0 Y =    0 in Dots/Sec.";

// The same motion twice, 300 ms apart: at least one lands inside a measuring interval and they
// never share one (an interval lasts at most two ticks, about 110 ms).
void move_twice(ProgramRun& run, std::uint64_t t_us, int dx, int dy, std::uint8_t buttons = 0) {
    run.host().mickeys_at(t_us, dx, dy, buttons);
    run.host().mickeys_at(t_us + ms(300), dx, dy, buttons);
}

std::string line(const ScreenLog& log, std::uint64_t t_us) {
    return log.at(t_us).substr(0, 30);
}

// The right button ends the test; q then reaches the main loop and ends the program.
void end_test_and_quit(ProgramRun& run, std::uint64_t t_us) {
    run.host().mickeys_at(t_us, 0, 0, 2);
    run.host().mickeys_at(t_us + ms(100), 0, 0, 0);
    run.host().type_at(t_us + ms(300), "q");
}

}  // namespace

TEST(TrackingSpeed, TextsAndColours) {
    for (const std::uint8_t mode : {3, 7}) {
        host::headless::HeadlessHost::Options options;
        options.video_mode = mode;
        ProgramRun run(options);
        click(run, kStart, kCol, kRow);
        ScreenLog rows[4];
        for (int i = 0; i < 4; ++i) rows[i].watch(run, kStart + ms(500), 12, 21 + i, 32);
        std::uint8_t attrs[4] = {};
        run.host().call_at(kStart + ms(500), [&] {
            for (int i = 0; i < 4; ++i) attrs[i] = run.attr(13, 21 + i);
        });
        end_test_and_quit(run, kStart + ms(600));
        EXPECT_EQ(run.run(), 0);
        const std::uint64_t t = kStart + ms(500);
        EXPECT_EQ(rows[0].at(t), " Max Tracking Speed Recorded    ");
        EXPECT_EQ(rows[1].at(t).substr(0, 30), kZeroLine);
        EXPECT_EQ(rows[2].at(t), "   Press LEFT Key To Reset      ");
        EXPECT_EQ(rows[3].at(t), "Press RIGHT Key to Quit The Test");
        const bool mono = mode == 7;
        EXPECT_EQ(attrs[0], 15);
        EXPECT_EQ(attrs[1], 15);
        EXPECT_EQ(attrs[2], mono ? 7 : 12);
        EXPECT_EQ(attrs[3], mono ? 7 : 14);
    }
}

TEST(TrackingSpeed, RecordsRightwardAndDownwardMotionOnly) {
    ProgramRun run;
    click(run, kStart, kCol, kRow);
    ScreenLog log;
    move_twice(run, kStart + ms(300), -115, -10);  // left and up: negative speeds
    log.watch(run, kStart + ms(900), 12, 22, 30);
    move_twice(run, kStart + ms(1000), 115, 0);
    log.watch(run, kStart + ms(1600), 12, 22, 30);
    move_twice(run, kStart + ms(1700), 0, 10);
    log.watch(run, kStart + ms(2300), 12, 22, 30);
    move_twice(run, kStart + ms(2400), 20, 20);  // slower: no new maximum
    log.watch(run, kStart + ms(3000), 12, 22, 30);
    end_test_and_quit(run, kStart + ms(3100));
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    EXPECT_EQ(line(log, kStart + ms(900)), kZeroLine);
    EXPECT_EQ(line(log, kStart + ms(1600)), "X = 1000 Y =    0 in Dots/Sec.");
    EXPECT_EQ(line(log, kStart + ms(2300)), "X = 1000 Y =   86 in Dots/Sec.");
    EXPECT_EQ(line(log, kStart + ms(3000)), "X = 1000 Y =  173 in Dots/Sec.");
}

TEST(TrackingSpeed, LeftButtonResetsBothMaxima) {
    ProgramRun run;
    click(run, kStart, kCol, kRow);
    ScreenLog log;
    move_twice(run, kStart + ms(300), 115, 115);
    log.watch(run, kStart + ms(900), 12, 22, 30);
    run.host().mickeys_at(kStart + ms(1000), 0, 0, 1);  // left held for a while, mouse still
    log.watch(run, kStart + ms(1300), 12, 22, 30);
    run.host().mickeys_at(kStart + ms(1500), 0, 0, 0);
    move_twice(run, kStart + ms(1700), 10, 9);  // below the old maxima: shown only after a reset
    log.watch(run, kStart + ms(2300), 12, 22, 30);
    end_test_and_quit(run, kStart + ms(2400));
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(line(log, kStart + ms(900)), "X = 1000 Y = 1000 in Dots/Sec.");
    EXPECT_EQ(line(log, kStart + ms(1300)), kZeroLine);
    EXPECT_EQ(line(log, kStart + ms(2300)), "X =   86 Y =   78 in Dots/Sec.");
}

TEST(TrackingSpeed, FastSpeedsWidenTheFieldsAndKeepTheLabels) {
    ProgramRun run;
    click(run, kStart, kCol, kRow);
    ScreenLog log;
    move_twice(run, kStart + ms(300), 32767, 0);  // the driver's count saturates at 32767
    log.watch(run, kStart + ms(900), 12, 22, 36);
    move_twice(run, kStart + ms(1000), 0, 200);
    log.watch(run, kStart + ms(1600), 12, 22, 36);
    run.host().mickeys_at(kStart + ms(1700), 0, 0, 1);
    run.host().mickeys_at(kStart + ms(1900), 0, 0, 0);
    log.watch(run, kStart + ms(2100), 12, 22, 36);
    end_test_and_quit(run, kStart + ms(2200));
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(log.at(kStart + ms(900)), "X = 285072 Y =      0 in Dots/Sec.  ");
    EXPECT_EQ(log.at(kStart + ms(1600)), "X = 285072 Y =   1739 in Dots/Sec.  ");
    EXPECT_EQ(log.at(kStart + ms(2100)), std::string(kZeroLine) + "      ");
}

TEST(TrackingSpeed, RightButtonHeldAtTheStartEndsWithoutMeasuring) {
    ProgramRun run;
    click(run, kStart, kCol, kRow, 3);  // left and right pressed together on the entry
    run.host().type_at(kStart + ms(400), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    const auto calls = run.mouse_calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 11), 0);
}
