// The report rate test on the headless host: steady report streams in virtual time, the
// figures the test shows, and the handler's installation and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "machine/tick_clock.h"
#include "menu_actions/report_rate.h"
#include "measuring_entries.h"

using measure_tests::kReportRate;
using measure_tests::kSecondUs;
using measure_tests::kStart;
using testing_support::ms;
using testing_support::ProgramRun;

namespace {

// Watches the interrupts of a run: the handler's installation and removal, the tick reads
// while it is installed, and the rate field (columns 27-31 of row 22) each time the test
// shows the cursor again after writing it, with the tick count then.
struct RateTrace {
    struct Shown {
        std::uint32_t ticks;
        std::string field;
    };
    std::vector<machine::Registers> handler_calls;  // INT 33h function 12, registers passed in
    std::vector<Shown> shown;
    std::string line_at_removal;  // row 22 from column 14 when the handler is removed
    int tick_reads_installed = 0;
    bool installed = false;

    explicit RateTrace(ProgramRun& run) {
        run.machine().set_trace(
            [this, &run](int intno, const machine::Registers& in, const machine::Registers&) {
                if (intno == 0x1A && installed) ++tick_reads_installed;
                if (intno != 0x33) return;
                if (in.ax == 12) {
                    handler_calls.push_back(in);
                    installed = in.cx != 0;
                    if (!installed) line_at_removal = run.text(14, 22, 18);
                }
                if (in.ax == 1 && installed)
                    shown.push_back(Shown{run.machine().tick_count(), run.text(27, 22, 5)});
            });
    }

    // Function 12 twice: mask 255, then mask 0, for the same handler address.
    void expect_installed_and_removed() const {
        ASSERT_EQ(handler_calls.size(), 2u);
        EXPECT_EQ(handler_calls[0].cx, 255);
        EXPECT_EQ(handler_calls[1].cx, 0);
        EXPECT_NE(handler_calls[0].es, 0);
        EXPECT_EQ(handler_calls[1].es, handler_calls[0].es);
        EXPECT_EQ(handler_calls[1].dx, handler_calls[0].dx);
    }
};

// A steady source: one mickey report every 1/rate s over [from, to), back and forth so that
// the cursor stays in its cell and the position panel is never rewritten.
void stream(ProgramRun& run, std::uint64_t from_us, std::uint64_t to_us, int rate) {
    for (std::uint64_t i = 0;; ++i) {
        const std::uint64_t t = from_us + i * kSecondUs / static_cast<std::uint64_t>(rate);
        if (t >= to_us) break;
        run.host().mickeys_at(t, i % 2 ? -1 : 1, 0, 0);
    }
}

// The figure in the field: "%2d", then blanks through column 31.
int figure(const std::string& field) {
    EXPECT_TRUE(std::regex_match(field, std::regex("( [0-9]|[0-9]{2,5}) *")))
        << "'" << field << "'";
    return std::atoi(field.c_str());
}

void expect_near_rate(const RateTrace& trace, int rate) {
    ASSERT_FALSE(trace.shown.empty());
    for (const auto& s : trace.shown) {
        const int f = figure(s.field);
        EXPECT_LE(std::abs(f - rate), std::max(1, rate / 100))
            << "'" << s.field << "' at tick " << s.ticks;
    }
}

// Uninterrupted periods follow each other on the tick edges, 14 ticks apart.
void expect_chained(const RateTrace& trace) {
    for (std::size_t i = 1; i < trace.shown.size(); ++i)
        EXPECT_EQ(trace.shown[i].ticks - trace.shown[i - 1].ticks, 14u) << "period " << i;
}

}  // namespace

TEST(ReportRate, RateOfAFullPeriod) {
    // 14 ticks are 917,504 timer clocks: count x 1,193,180 / 917,504, rounded.
    EXPECT_EQ(mousetest::Rate_Of(0), 0);
    EXPECT_EQ(mousetest::Rate_Of(96), 125);
    EXPECT_EQ(mousetest::Rate_Of(769), 1000);
    EXPECT_EQ(mousetest::Rate_Of(6152), 8000);
    EXPECT_EQ(mousetest::Rate_Of(200), 260);  // beyond a signed byte
}

TEST(ReportRate, TextsAndColours) {
    measure_tests::expect_lines(kReportRate, ms(800),
                                {
                                    {14, 21, "Reports Rate In One Second", 14, 15, 15},
                                    {14, 22, "        Are : 0", 28, 15, 15},
                                    {13, 24, "Press Any Key To Quit The Test", 13, 14, 7},
                                });
}

class SteadySource : public testing::TestWithParam<int> {};

TEST_P(SteadySource, ShowsItsRateEveryPeriod) {
    const int rate = GetParam();
    ProgramRun run;
    RateTrace trace(run);
    measure_tests::open(run, kReportRate);
    stream(run, kStart + ms(100), kStart + ms(3300), rate);
    run.host().type_at(kStart + ms(3300), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    trace.expect_installed_and_removed();
    EXPECT_EQ(trace.shown.size(), 3u);
    expect_near_rate(trace, rate);
    expect_chained(trace);
    EXPECT_TRUE(run.host().bracket_faults().empty());
}

INSTANTIATE_TEST_SUITE_P(ReportRate, SteadySource, testing::Values(125, 1000, 8000));

TEST(ReportRate, ShortFiguresBlankTheLongerOnesBefore) {
    ProgramRun run;
    RateTrace trace(run);
    measure_tests::open(run, kReportRate);
    stream(run, kStart + ms(100), kStart + ms(1500), 8000);
    run.host().type_at(kStart + ms(3300), "q");  // the second and third periods are still
    EXPECT_EQ(run.run(), 0);
    ASSERT_EQ(trace.shown.size(), 3u);
    EXPECT_EQ(trace.shown[2].field, " 0   ");
}

TEST(ReportRate, AKeyAlreadyWaitingMeasuresNoPeriod) {
    ProgramRun run;
    RateTrace trace(run);
    measure_tests::open(run, kReportRate);
    stream(run, kStart + ms(100), kStart + ms(1000), 1000);
    run.host().type_at(kStart + ms(200), "q");  // during the test's opening delay
    EXPECT_EQ(run.run(), 0);                    // the key is left for the main loop, which quits
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    trace.expect_installed_and_removed();
    EXPECT_EQ(trace.tick_reads_installed, 0);
    EXPECT_TRUE(trace.shown.empty());
    EXPECT_EQ(trace.line_at_removal, "        Are : 0   ");
}

TEST(ReportRate, AKeyDuringAPeriodEndsTheTestWithoutAFigure) {
    ProgramRun run;
    RateTrace trace(run);
    measure_tests::open(run, kReportRate);
    stream(run, kStart + ms(100), kStart + ms(2000), 1000);
    run.host().type_at(kStart + ms(1700), "x");  // part-way into the second period
    run.host().type_at(kStart + ms(2000), "q");
    EXPECT_EQ(run.run(), 0);
    trace.expect_installed_and_removed();
    EXPECT_EQ(trace.shown.size(), 1u);
    expect_near_rate(trace, 1000);
}

TEST(ReportRate, HandlerRemovedWhenTheProgramEndsDuringTheTest) {
    ProgramRun run;
    RateTrace trace(run);
    measure_tests::open(run, kReportRate);
    stream(run, kStart + ms(100), kStart + ms(2000), 1000);
    run.host().close_at(kStart + ms(1700));  // the terminal goes away
    run.run();
    trace.expect_installed_and_removed();
    EXPECT_EQ(run.machine().mouse().event_mask(), 0);
}

// The tick count passes a wrap during the second period: the low word going from 65535 to 0
// (every hour), or the whole count starting again at midnight.
struct Wrap {
    const char* name;
    std::uint32_t ticks_at_wrap;  // ticks since midnight at the wrap; 0 for midnight itself
};

class TickWrap : public testing::TestWithParam<Wrap> {};

TEST_P(TickWrap, ShowsNoWrongFigure) {
    const Wrap wrap = GetParam();
    const std::uint64_t wrap_tod_us =
        wrap.ticks_at_wrap == 0
            ? machine::kUsPerDay
            : (wrap.ticks_at_wrap * machine::kPitDivisor * kSecondUs + machine::kPitHz - 1) /
                  machine::kPitHz;
    host::headless::HeadlessHost::Options options;
    options.time_of_day_at_start_us = wrap_tod_us - (kStart + ms(1700));
    ProgramRun run(options);
    RateTrace trace(run);
    measure_tests::open(run, kReportRate);
    stream(run, kStart + ms(100), kStart + ms(4100), 1000);
    run.host().type_at(kStart + ms(4100), "q");
    EXPECT_EQ(run.run(), 0);
    trace.expect_installed_and_removed();
    expect_near_rate(trace, 1000);
    if (wrap.ticks_at_wrap != 0) {
        EXPECT_EQ(trace.shown.size(), 4u);  // the period across the wrap is shown too
        expect_chained(trace);
    } else {
        // The period cut short by midnight is not shown; the next starts at midnight.
        ASSERT_EQ(trace.shown.size(), 4u);
        EXPECT_GT(trace.shown[0].ticks, 0x180000u);
        EXPECT_EQ(trace.shown[1].ticks, 14u);
        EXPECT_EQ(trace.shown[3].ticks - trace.shown[1].ticks, 28u);
    }
}

INSTANTIATE_TEST_SUITE_P(ReportRate, TickWrap,
                         testing::Values(Wrap{"LowWord", 65536}, Wrap{"Midnight", 0}),
                         [](const testing::TestParamInfo<Wrap>& param) {
                             return param.param.name;
                         });
