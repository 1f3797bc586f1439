// The tracking speed test on the headless host: mickey reports scripted in virtual time, the
// speed line read from row 22 while the test runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "measuring_entries.h"
#include "screen_log.h"

using measure_tests::kStart;
using measure_tests::kTrackingSpeed;
using measure_tests::ScreenLog;
using testing_support::ms;
using testing_support::ProgramRun;

namespace {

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

}  // namespace

TEST(TrackingSpeed, TextsAndColours) {
    measure_tests::expect_lines(kTrackingSpeed, ms(500),
                                {
                                    {12, 21, " Max Tracking Speed Recorded    ", 13, 15, 15},
                                    {12, 22, kZeroLine, 13, 15, 15},
                                    {12, 23, "   Press LEFT Key To Reset      ", 13, 12, 7},
                                    {12, 24, "Press RIGHT Key to Quit The Test", 13, 14, 7},
                                });
}

TEST(TrackingSpeed, RecordsRightwardAndDownwardMotionOnly) {
    ProgramRun run;
    measure_tests::open(run, kTrackingSpeed);
    ScreenLog log;
    move_twice(run, kStart + ms(300), -115, -10);  // left and up: negative speeds
    log.watch(run, kStart + ms(900), 12, 22, 30);
    move_twice(run, kStart + ms(1000), 115, 0);
    log.watch(run, kStart + ms(1600), 12, 22, 30);
    move_twice(run, kStart + ms(1700), 0, 10);
    log.watch(run, kStart + ms(2300), 12, 22, 30);
    move_twice(run, kStart + ms(2400), 20, 20);  // slower: no new maximum
    log.watch(run, kStart + ms(3000), 12, 22, 30);
    kTrackingSpeed.end_and_quit(run, kStart + ms(3100));
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    EXPECT_EQ(line(log, kStart + ms(900)), kZeroLine);
    EXPECT_EQ(line(log, kStart + ms(1600)), "X = 1000 Y =    0 in Dots/Sec.");
    EXPECT_EQ(line(log, kStart + ms(2300)), "X = 1000 Y =   86 in Dots/Sec.");
    EXPECT_EQ(line(log, kStart + ms(3000)), "X = 1000 Y =  173 in Dots/Sec.");
}

TEST(TrackingSpeed, LeftButtonResetsBothMaxima) {
    ProgramRun run;
    measure_tests::open(run, kTrackingSpeed);
    ScreenLog log;
    move_twice(run, kStart + ms(300), 115, 115);
    log.watch(run, kStart + ms(900), 12, 22, 30);
    run.host().mickeys_at(kStart + ms(1000), 0, 0, 1);  // left held for a while, mouse still
    log.watch(run, kStart + ms(1300), 12, 22, 30);
    run.host().mickeys_at(kStart + ms(1500), 0, 0, 0);
    move_twice(run, kStart + ms(1700), 10, 9);  // below the old maxima: shown only after a reset
    log.watch(run, kStart + ms(2300), 12, 22, 30);
    kTrackingSpeed.end_and_quit(run, kStart + ms(2400));
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(line(log, kStart + ms(900)), "X = 1000 Y = 1000 in Dots/Sec.");
    EXPECT_EQ(line(log, kStart + ms(1300)), kZeroLine);
    EXPECT_EQ(line(log, kStart + ms(2300)), "X =   86 Y =   78 in Dots/Sec.");
}

TEST(TrackingSpeed, FastSpeedsWidenTheFieldsAndKeepTheLabels) {
    ProgramRun run;
    measure_tests::open(run, kTrackingSpeed);
    ScreenLog log;
    move_twice(run, kStart + ms(300), 32767, 0);  // the driver's count saturates at 32767
    log.watch(run, kStart + ms(900), 12, 22, 36);
    move_twice(run, kStart + ms(1000), 0, 200);
    log.watch(run, kStart + ms(1600), 12, 22, 36);
    run.host().mickeys_at(kStart + ms(1700), 0, 0, 1);
    run.host().mickeys_at(kStart + ms(1900), 0, 0, 0);
    log.watch(run, kStart + ms(2100), 12, 22, 36);
    kTrackingSpeed.end_and_quit(run, kStart + ms(2200));
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(log.at(kStart + ms(900)), "X = 285072 Y =      0 in Dots/Sec.  ");
    EXPECT_EQ(log.at(kStart + ms(1600)), "X = 285072 Y =   1739 in Dots/Sec.  ");
    EXPECT_EQ(log.at(kStart + ms(2100)), std::string(kZeroLine) + "      ");
}

TEST(TrackingSpeed, RightButtonHeldAtTheStartEndsWithoutMeasuring) {
    ProgramRun run;
    measure_tests::open(run, kTrackingSpeed, 3);  // left and right pressed together on the entry
    run.host().type_at(kStart + ms(400), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    const auto calls = run.mouse_calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 11), 0);
}
