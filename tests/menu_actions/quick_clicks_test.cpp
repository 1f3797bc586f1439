// Quick clicks through the whole program on the headless host: a press and its release (or
// both buttons) that arrive together, between two polls of whatever loop is running, are
// still seen, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "control/shared_state.h"
#include "scenario.h"

namespace {

using namespace menu_scenario;

constexpr std::uint64_t t0 = kMainScreenUs;
constexpr std::uint8_t kNone = 0;

// Reports on a cell that all arrive in one read, as a terminal sends a quick click.
void in_one_read(ProgramRun& run, std::uint64_t t_us, int col, int row,
                 std::initializer_list<std::uint8_t> buttons) {
    for (const std::uint8_t b : buttons) run.host().cell_at(t_us, col, row, b);
}
void tap(ProgramRun& run, std::uint64_t t_us, int col, int row, std::uint8_t button) {
    in_one_read(run, t_us, col, row, {button, kNone});
}
// mousedown 1, mousedown 3, mouseup 1, mouseup 3.
void both_tap(ProgramRun& run, std::uint64_t t_us, int col, int row) {
    in_one_read(run, t_us, col, row, {kLeft, kLeft | kRight, kRight, kNone});
}

int count(const std::vector<std::string>& calls, const char* call) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

// The time of the last INT 33h call of a function, or 0.
std::uint64_t last_call_us(ProgramRun& run, int function) {
    const auto& trace = run.host().trace();
    const auto it = std::find_if(trace.rbegin(), trace.rend(),
                                 [&](const auto& e) { return e.intno == 0x33 && e.in.ax == function; });
    return it == trace.rend() ? 0 : it->t_us;
}

// Tracking Speed polls the buttons once per measuring interval (55 to 110 ms).
namespace tracking {

constexpr char kZeroLine[] = "X =    0 Y =    0 in Dots/Sec.";
constexpr int kCol = 60, kRow = 22;  // the mouse picture, outside the menu

// Maxima of 1000 shown: the same motion twice, 300 ms apart, so one lands in an interval.
void set_maxima(ProgramRun& run, std::uint64_t t_us) {
    run.host().mickeys_at(t_us, 115, 115, 0);
    run.host().mickeys_at(t_us + ms(300), 115, 115, 0);
}

// Whether row 22 showed the zero line at any moment of [from, from + span), looked at every ms.
void watch_for_zero_line(ProgramRun& run, std::uint64_t from, std::uint64_t span, bool& seen) {
    for (std::uint64_t t = from; t < from + span; t += ms(1))
        run.host().call_at(t, [&run, &seen] { seen = seen || run.text(12, 22, 30) == kZeroLine; });
}

TEST(QuickClicks, ARightTapEndsTrackingSpeed) {
    ProgramRun run;
    click_entry(run, t0, 10);
    tap(run, t0 + ms(500), kCol, kRow, kRight);
    run.host().type_at(t0 + ms(900), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    EXPECT_LT(last_call_us(run, 11), t0 + ms(800));  // the test had ended before the q
}

TEST(QuickClicks, ALeftTapResetsTheTrackingSpeedMaxima) {
    ProgramRun run;
    click_entry(run, t0, 10);
    set_maxima(run, t0 + ms(300));
    std::string before, after;
    run.host().call_at(t0 + ms(900), [&] { before = run.text(12, 22, 30); });
    tap(run, t0 + ms(1000), kCol, kRow, kLeft);
    run.host().call_at(t0 + ms(1300), [&] { after = run.text(12, 22, 30); });
    tap(run, t0 + ms(1400), kCol, kRow, kRight);
    run.host().type_at(t0 + ms(1700), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(before, "X = 1000 Y = 1000 in Dots/Sec.");
    EXPECT_EQ(after, kZeroLine);
}

// Both buttons between two polls: that pass resets the maxima, and the test then ends.
TEST(QuickClicks, BothButtonsTappedResetThenEndTrackingSpeed) {
    ProgramRun run;
    click_entry(run, t0, 10);
    set_maxima(run, t0 + ms(300));
    both_tap(run, t0 + ms(1000), kCol, kRow);
    bool zero_line = false;
    watch_for_zero_line(run, t0 + ms(1000), ms(250), zero_line);
    run.host().type_at(t0 + ms(1500), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    EXPECT_TRUE(zero_line);
    EXPECT_LT(last_call_us(run, 11), t0 + ms(1300));
}

}  // namespace tracking

// The picker, opened at t0, is up by kPickerUs. A left tap on "A" chooses it, also when the
// right button follows in the same read (the left press came first); both buttons in one
// report (one frame of a device) end it without a choice, the right button being looked at
// first.
TEST(QuickClicks, ThePickerSeesATapAndBothButtonsTogether) {
    constexpr std::uint64_t kPickerUs = t0 + ms(1000);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> reports;
        std::vector<std::string> chosen;
    } cases[] = {
        {"left tap", {kLeft, kNone}, {"textcur 0,0,0x2f41"}},
        {"left, then right", {kLeft, kLeft | kRight, kRight, kNone}, {"textcur 0,0,0x2f41"}},
        {"left and right in one report", {kLeft | kRight, kNone}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run;
        click_entry(run, t0, 6);
        for (const std::uint8_t b : c.reports) run.host().cell_at(kPickerUs, 8, 8, b);  // code 0x41
        run.host().type_at(kPickerUs + ms(300), "q");
        EXPECT_EQ(run.run(), 0);
        EXPECT_FALSE(run.host().stopped_by_time_limit());  // the picker ended: q was read
        std::vector<std::string> chosen;
        for (const auto& call : calls(run, t0, kPickerUs + ms(300)))
            if (call.rfind("textcur", 0) == 0) chosen.push_back(call);
        EXPECT_EQ(chosen, c.chosen);
    }
}

// In range mode after "Set X Range", left and right in one report on "Set Y Range" run the
// range reset, not that entry: q then quits at once.
TEST(QuickClicks, BothButtonsInRangeModeRunTheRangeReset) {
    ProgramRun run;
    click_entry(run, t0, 4);
    run.host().type_at(t0 + ms(200), "100\r500\r");
    std::uint8_t range_state = 0;
    run.host().call_at(t0 + ms(700), [&] { range_state = mousetest::CHKEntry; });
    in_one_read(run, t0 + ms(800), box_col(5), box_row(5), {kLeft | kRight, kNone});
    run.host().type_at(t0 + ms(1000), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    EXPECT_EQ(range_state, 5);
    const auto after = calls(run, t0 + ms(800), t0 + ms(1000));
    EXPECT_TRUE(contains_run(after, {"xrange 0,632", "yrange 0,192"}));
    EXPECT_EQ(count(after, "shape 11,12"), 0);  // "Set Y Range" never asked for its numbers
}

// The main loop runs an entry for a press once, whether it was tapped between two polls or
// held over many.
TEST(QuickClicks, TheMainLoopActsOnAPressOnce) {
    for (const std::uint64_t held_us : {std::uint64_t{0}, ms(1500)}) {
        SCOPED_TRACE(held_us);
        ProgramRun run;
        run.host().cell_at(t0, box_col(0), box_row(0), kLeft);  // "Reset"
        run.host().cell_at(t0 + held_us, box_col(0), box_row(0), kNone);
        run.host().type_at(t0 + ms(3000), "q");
        EXPECT_EQ(run.run(), 0);
        EXPECT_EQ(count(calls(run, t0, t0 + ms(3000)), "reset"), 1);
    }
}

// A thousand clicks and then q, all in one read: each press is seen by a poll of its own, one
// after another without a wait, and then q acts.
TEST(QuickClicks, AThousandClicksDoNotDelayAKey) {
    ProgramRun run;
    for (int i = 0; i < 1000; ++i) tap(run, t0, 60, 22, kLeft);
    run.host().type_at(t0, "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_EQ(run.host().pending_events(), 0u);
    int presses_seen = 0;
    std::uint16_t before = 0;
    for (const auto& e : run.host().trace()) {
        if (e.intno != 0x33 || e.in.ax != 3) continue;
        if ((e.out.bx & 1) && !(before & 1)) ++presses_seen;
        before = e.out.bx;
    }
    EXPECT_EQ(presses_seen, 1000);
    const std::uint64_t quit = last_call_us(run, 0);
    EXPECT_GE(quit, t0);
    EXPECT_LT(quit, t0 + 1000 * machine::Machine::kButtonHoldUs / 20) << "no hold waited out";
}

// Reports that arrive in one read act one at a time, each where it was made and in the order
// it was made, through the program's own loops: the main loop, the picker (opened at t0, up
// by kAt), and Tracking Speed.
struct Report {
    int col, row;
    std::uint8_t buttons;
};

struct InOneRead {
    const char* what;
    int entry;  // opened at t0; -1: the main loop
    std::vector<Report> reports;
    // Looks at the run; running: the program was still running 500 ms after the reports.
    std::function<void(ProgramRun& run, bool running)> check;
};

constexpr std::uint64_t kAt = t0 + ms(1000);

// Presses that polls of function 3 saw from kAt on: a poll with the left button down after
// one with it up.
int presses_polled(ProgramRun& run) {
    int seen = 0;
    std::uint16_t before = 0;
    for (const auto& e : run.host().trace()) {
        if (e.intno != 0x33 || e.in.ax != 3 || e.t_us < kAt) continue;
        if ((e.out.bx & 1) && !(before & 1)) ++seen;
        before = e.out.bx;
    }
    return seen;
}

TEST(QuickClicks, InOneReadEachButtonChangeActsWhereAndWhenItWasMade) {
    const int reset_col = box_col(0), reset_row = box_row(0), exit_col = box_col(11), exit_row = box_row(11);
    // The driver calls from kAt to the q, without the polls.
    const auto later_calls = [](ProgramRun& run) { return calls(run, kAt, kAt + ms(1600)); };
    const auto chose = [later_calls](std::vector<std::string> want) {
        return [want, later_calls](ProgramRun& run, bool) {
            std::vector<std::string> chosen;
            for (const auto& call : later_calls(run))
                if (call.rfind("textcur", 0) == 0) chosen.push_back(call);
            EXPECT_EQ(chosen, want);
        };
    };
    const auto resets = [later_calls](int want) {
        return [want, later_calls](ProgramRun& run, bool running) {
            EXPECT_EQ(count(later_calls(run), "reset"), want);
            EXPECT_TRUE(running) << "Exit was never clicked";
        };
    };
    const InOneRead cases[] = {
        {"main loop: a tap on Reset, then motion onto Exit", -1,
         {{reset_col, reset_row, kLeft}, {reset_col, reset_row, kNone}, {exit_col, exit_row, kNone}},
         resets(1)},
        {"main loop: a press beside the menu, slid onto Reset and released there", -1,
         {{27, reset_row, kLeft}, {reset_col, reset_row, kLeft}, {reset_col, reset_row, kNone}}, resets(0)},
        {"main loop: a tap beside the menu, then one on Reset", -1,
         {{27, reset_row, kLeft}, {27, reset_row, kNone}, {reset_col, reset_row, kLeft}, {reset_col, reset_row, kNone}},
         resets(1)},
        {"main loop: two taps between two polls", -1,
         {{60, 22, kLeft}, {60, 22, kNone}, {61, 22, kLeft}, {61, 22, kNone}},
         [](ProgramRun& run, bool) { EXPECT_EQ(presses_polled(run), 2); }},
        {"picker: a tap on A, then motion onto B", 6, {{8, 8, kLeft}, {8, 8, kNone}, {13, 8, kNone}},
         chose({"textcur 0,0,0x2f41"})},
        {"picker: a press on a blank, slid onto A and released there", 6,
         {{9, 8, kLeft}, {8, 8, kLeft}, {8, 8, kNone}}, chose({})},
        {"picker: a tap on A, then one on B", 6, {{8, 8, kLeft}, {8, 8, kNone}, {13, 8, kLeft}, {13, 8, kNone}},
         chose({"textcur 0,0,0x2f41"})},
        {"picker: left on A, then right on B", 6, {{8, 8, kLeft}, {13, 8, kLeft | kRight}, {13, 8, kNone}},
         chose({"textcur 0,0,0x2f41"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run;
        if (c.entry >= 0) click_entry(run, t0, c.entry);
        for (const Report& r : c.reports) run.host().cell_at(kAt, r.col, r.row, r.buttons);
        bool running = false;
        run.host().call_at(kAt + ms(500), [&running] { running = true; });
        // A picker that chose nothing is ended with the right button; then q.
        tap(run, kAt + ms(600), 60, 22, kRight);
        run.host().type_at(kAt + ms(1600), "q");
        EXPECT_EQ(run.run(), 0);
        EXPECT_FALSE(run.host().stopped_by_time_limit());
        c.check(run, running);
    }
}

// A left tap among the motion of one read resets Tracking Speed's maxima.
TEST(QuickClicks, ALeftTapDuringMotionResetsTrackingSpeed) {
    ProgramRun run;
    click_entry(run, t0, 10);
    tracking::set_maxima(run, t0 + ms(300));
    const std::uint64_t at = t0 + ms(1000);
    for (const std::uint8_t b : {kNone, kLeft, kLeft, kNone, kNone}) run.host().mickeys_at(at, 3, 1, b);
    bool zero_line = false;
    tracking::watch_for_zero_line(run, at, ms(250), zero_line);
    tap(run, at + ms(400), tracking::kCol, tracking::kRow, kRight);
    run.host().type_at(at + ms(700), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_FALSE(run.host().stopped_by_time_limit());
    EXPECT_TRUE(zero_line);
}

}  // namespace

namespace {

// The same through a relative source, as an input device or a recording gives it: the cursor
// brought onto "Reset", then a tap there and the motion onto "Exit" in one read.
TEST(QuickClicks, FromADeviceATapThenMotionActsWhereTheTapWas) {
    ProgramRun run;
    // From the centre (320, 100) to (104, 16): 8 mickeys a cell across and 16 down.
    run.host().mickeys_at(t0, -216, -168, kNone);
    for (const std::uint8_t b : {kLeft, kNone}) run.host().mickeys_at(kAt, 0, 0, b);
    run.host().mickeys_at(kAt, 208, 240, kNone);  // onto Exit, (312, 136)
    bool running = false;
    run.host().call_at(kAt + ms(1500), [&running] { running = true; });
    run.host().type_at(kAt + ms(1600), "q");
    EXPECT_EQ(run.run(), 0);
    EXPECT_TRUE(running) << "Exit was never clicked";
    EXPECT_EQ(count(calls(run, kAt, kAt + ms(1600)), "reset"), 1);
}

}  // namespace
