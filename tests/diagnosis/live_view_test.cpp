// mousetest --diagnose of a recording in a pseudo-terminal: once the replay has ended, the
// figures on the screen equal those of --analyze --json of the same recording, at 80 x 25 and
// at 80 x 24; r resets them and q leaves with status 0.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "flat_json.h"
#include "json_compare.h"
#include "reference.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"

namespace diagnosis_test {
namespace {

using namespace std::chrono_literals;

// A file that can't be opened gives an empty string, which the JSON reader then refuses.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Half a second of a mouse with something of everything the view shows.
Records busy_mouse() {
    Records r;
    std::uint32_t s = 7;
    std::int64_t t = 0;
    for (int i = 0; i < 300; ++i) {
        s = s * 1103515245U + 12345U;
        // The remainder of 0 to 8 less 4 gives -4 to 4. dy is never 0, so each frame moves even
        // when dx is 0. Reports 40 and 41 saturate one axis each.
        const int dx = i == 40 ? 127 : static_cast<int>((s >> 16) % 9) - 4;
        motion(r, t, dx, i == 41 ? -127 : 2);
        // Twelve intervals of 8 ms sit among ones of 950 to 1049 us, which gives two rate
        // switches, there and back, and some missed polls.
        t += (i >= 100 && i < 112) ? 8000 : 950 + static_cast<int>((s >> 20) % 100);
    }
    r.push_back(ev(t, EV_SYN, SYN_DROPPED, 0));
    motion(r, t + 500, 3, 3);  // what a loss leaves of a frame: dropped
    button(r, t + 10'000, BTN_LEFT, true);
    button(r, t + 90'000, BTN_LEFT, false);
    button(r, t + 94'000, BTN_LEFT, true);  // a bounce
    button(r, t + 150'000, BTN_LEFT, false);
    // One press only, so this button has a hold but no gap. The left button has both and the
    // others neither, which covers the three row layouts that compare_screen must handle.
    button(r, t + 200'000, BTN_SIDE, true);
    button(r, t + 250'000, BTN_SIDE, false);
    // Four steps up and, as the third, one down: a single reversal.
    for (int i = 0; i < 5; ++i) wheel(r, t + 300'000 + i * 20'000, i == 2 ? -1 : 1, i == 2 ? -120 : 120);
    // A whole detent with only 15 units, so the horizontal wheel shows a double-scroll frame.
    wheel(r, t + 420'000, 1, 15, true);
    return r;
}

// Collects mismatches as text instead of failing at once, because the screen is compared again and
// again while it is still being drawn. A gtest failure could not be taken back when a later
// attempt succeeds.
struct Check {
    std::vector<std::string> mismatches;
    void same(const std::string& what, const std::string& screen, const std::string& expected) {
        if (screen != expected) mismatches.push_back(what + ": screen '" + screen + "', expected '" + expected + "'");
    }
    void near(const std::string& what, const std::string& screen, double expected, double tolerance) {
        char* end = nullptr;
        const double v = std::strtod(screen.c_str(), &end);
        if (end == screen.c_str() || std::fabs(v - expected) > tolerance)
            mismatches.push_back(what + ": screen '" + screen + "', expected " + std::to_string(expected));
    }
};

// The words of a screen row.
std::vector<std::string> words(const testing_support::ScreenModel& s, int row) {
    // Splitting at white space makes the comparison independent of column alignment, but a value's
    // index then depends on how many words stand before it.
    std::istringstream in(s.text(1, row, 80));
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}
std::string word(const std::vector<std::string>& w, std::size_t i) { return i < w.size() ? w[i] : "<none>"; }

// Writes microseconds as the screen shows milliseconds, so "4000" gives "4.0" and null gives "-".
std::string ms_of(const std::string& us) {
    if (us == "null") return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", std::stod(us) / 1000.0);
    return buf;
}

// A figure on the screen: its row, its word there (0-based) and the JSON field it shows, the
// same text, or a number shown rounded (scaled: the steady share is a percentage), or that or
// "-" for none.
struct Shown {
    enum How { kSame, kNear, kNearOrNone };
    int row;
    std::size_t word;
    const char* field;
    How how = kSame;
    double scale = 1.0;
};
constexpr Shown kShown[] = {
    {2, 2, "intervals.polling_rate_hz", Shown::kNearOrNone},  // polling rate N /s standard R
    {3, 2, "intervals.count"},  // Report intervals N bursts N ...
    {3, 4, "intervals.bursts"},
    {4, 1, "intervals.median_us"},  // median N us mean N us
    {4, 4, "intervals.mean_us", Shown::kNear},
    {5, 1, "intervals.sd_us", Shown::kNear},
    {5, 4, "intervals.min_us"},
    {6, 1, "intervals.p1_us"},
    {6, 4, "intervals.p99_us"},
    {7, 1, "intervals.max_us"},
    {7, 4, "intervals.steady_share", Shown::kNear, 100.0},
    {8, 1, "intervals.rate_hz", Shown::kNear},
    {9, 2, "rate_switches.count"},
    {10, 1, "dropped.syn_dropped"},
    {10, 4, "dropped.missed_polls"},
    {11, 3, "motion.max_x"},
    {11, 5, "motion.max_y"},
    {12, 3, "motion.saturated_x"},
    {12, 5, "motion.saturated_y"},
    {13, 2, "intervals.same_time"},  // read together N time went back N
    {13, 6, "time_steps_back"},
    {22, 4, "chatter.count"},  // chatter (under 25 ms) N ...
};

std::vector<std::string> compare_screen(const testing_support::ScreenModel& s, const Json& j) {
    Check c;
    for (const Shown& f : kShown) {
        const std::string screen = word(words(s, f.row), f.word), expected = field(j, f.field);
        if (f.how == Shown::kSame || (f.how == Shown::kNearOrNone && expected == "null"))
            c.same(f.field, screen, f.how == Shown::kSame ? expected : "-");
        else
            c.near(f.field, screen, std::stod(expected) * f.scale, 0.051);
    }
    for (std::size_t b = 0; b < diagnosis::kButtons; ++b) {
        const std::string k = std::string("buttons.") + diagnosis::kButtonNames[b] + ".";
        const auto w = words(s, 15 + static_cast<int>(b));
        c.same(k + "name", word(w, 0), diagnosis::kButtonNames[b]);
        c.same(k + "presses", word(w, 1), field(j, k + "presses"));
        const bool hold = field(j, k + "shortest_hold_us") != "null";
        c.same(k + "hold", word(w, 2), ms_of(field(j, k + "shortest_hold_us")));
        const std::size_t gap_at = hold ? 4 : 3;
        c.same(k + "gap", word(w, gap_at), ms_of(field(j, k + "shortest_gap_us")));
        const std::size_t chatter_at = gap_at + (field(j, k + "shortest_gap_us") != "null" ? 2 : 1);
        c.same(k + "chatter", word(w, chatter_at), field(j, k + "chatter"));
        c.same(k + "suspect", word(w, chatter_at + 1), field(j, k + "suspect"));
    }
    for (const auto& [row, axis, pos, neg] :
         {std::tuple{23, "vertical", "up", "down"}, std::tuple{24, "horizontal", "right", "left"}}) {
        const std::string k = std::string("wheel.") + axis + ".";
        const auto w = words(s, row);  // wheel up N down N a detent X reversals N double N
        c.same(k + pos, word(w, 2), field(j, k + "detents_" + pos));
        c.same(k + neg, word(w, 4), field(j, k + "detents_" + neg));
        const std::string per = field(j, k + "units_per_detent");
        c.same(k + "per detent", word(w, 7), per == "null" ? "-" : ms_of(std::to_string(std::stod(per) * 1000.0)));
        c.same(k + "reversals", word(w, 9), field(j, k + "reversals"));
        c.same(k + "double", word(w, 11), field(j, k + "double_scroll_frames"));
    }
    return c.mismatches;
}

// busy_mouse with its clock set back a second after 200 frames of motion, and again later.
Records stepped_back_mouse() {
    Records r = busy_mouse();
    std::size_t frames = 0;
    for (input_event& e : r) {
        const bool frame_end = e.type == EV_SYN && e.code == SYN_REPORT;
        const std::int64_t back_us = frames >= 200 ? (frames >= 260 ? 1'500'000 : 1'000'000) : 0;
        const std::int64_t t = time_us(e) + 5'000'000 - back_us;
        e.input_event_sec = t / 1'000'000;
        e.input_event_usec = t % 1'000'000;
        frames += frame_end;
    }
    return r;
}

class LiveView : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(LiveView, FiguresOnScreenEqualTheAnalysisOfTheSameRecording) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "mouse.rec";
    const bool stepped_back = std::get<1>(GetParam());
    const Records records = stepped_back ? stepped_back_mouse() : busy_mouse();
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(records.data()),
                  static_cast<std::streamsize>(records.size() * sizeof(input_event)));
    }
    const std::string json_file = (dir.path() / "out.json").string();
    ASSERT_EQ(std::system((std::string(MOUSETEST_BINARY) + " --analyze " + file.string() + " --json >" + json_file).c_str()),
              0);
    const Json j = FlatJson::parse(slurp(json_file));
    ASSERT_EQ(field(j, "time_steps_back"), stepped_back ? "2" : "0");
    if (!stepped_back) {
        ASSERT_EQ(field(j, "rate_switches.count"), "2");
    }
    ASSERT_EQ(field(j, "chatter.count"), "1");
    ASSERT_EQ(field(j, "wheel.vertical.reversals"), "1");

    const int rows = std::get<0>(GetParam());
    testing_support::PtyProcess t({MOUSETEST_BINARY, "--diagnose", "--mouse", file.string()}, {.cols = 80, .rows = rows});
    std::vector<std::string> last;
    const bool equal = t.wait_for(
        [&] {
            last = compare_screen(t.screen(), j);
            return last.empty();
        },
        20s);
    std::string why;
    for (const auto& m : last) why += m + "\n";
    ASSERT_TRUE(equal) << why << t.screen().dump();
    EXPECT_NE(t.screen().text(1, 1, 80).find("mousetest diagnosis: " + file.string()), std::string::npos);
    if (rows >= 25) {
        EXPECT_EQ(word(words(t.screen(), 25), 0), field(j, "events")) << t.screen().dump();
    }

    ASSERT_TRUE(t.write("r"));
    EXPECT_TRUE(t.wait_for([&] { return word(words(t.screen(), 3), 2) == "0" && word(words(t.screen(), 15), 1) == "0"; }, 5s))
        << t.screen().dump();
    ASSERT_TRUE(t.write("q"));
    EXPECT_EQ(t.exit_code(), 0);
}

TEST(LiveViewOfTheTerminal, ItsWheelExtraButtonsAndABounceAreCounted) {
    // Chatter under a second: the gap between two writes, whatever the machine's pace.
    testing_support::PtyProcess t({MOUSETEST_BINARY, "--diagnose", "--chatter-ms", "1000"}, {});
    ASSERT_TRUE(t.wait_for([&] { return t.screen().text(1, 1, 43) == " mousetest diagnosis: the terminal's mouse "; }, 10s))
        << t.screen().dump();
    EXPECT_EQ(t.screen().text(1, 2, 36), " times are the terminal's read times") << t.screen().dump();
    // Wheel up twice and down once (no release is sent), button 8 (side) pressed and released
    // in one write (read together: no hold to tell), and the left button pressed.
    ASSERT_TRUE(t.write("\x1b[<64;10;5M\x1b[<64;10;5M\x1b[<65;10;5M\x1b[<128;10;5M\x1b[<128;10;5m\x1b[<0;11;5M"));
    ASSERT_TRUE(t.wait_for([&] { return word(words(t.screen(), 15), 1) == "1"; }, 10s)) << t.screen().dump();
    // Its release in a write of its own, then a bounce: pressed and released in one write.
    ASSERT_TRUE(t.write("\x1b[<0;11;5m"));
    ASSERT_TRUE(t.wait_for([&] { return word(words(t.screen(), 15), 2) != "-"; }, 10s)) << t.screen().dump();
    ASSERT_TRUE(t.write("\x1b[<0;11;5M\x1b[<0;11;5m\x1b[<35;12;6M"));
    const auto shown = [&] {
        const auto left = words(t.screen(), 15), side = words(t.screen(), 18);
        return word(words(t.screen(), 23), 2) == "2" && word(words(t.screen(), 23), 4) == "1" &&
               word(words(t.screen(), 23), 7) == "120.0" && word(side, 1) == "1" && word(side, 6) == "1" &&
               word(left, 1) == "2" && word(left, 6) == "1" && word(left, 8) == "1" &&
               word(words(t.screen(), 22), 4) == "1" && word(words(t.screen(), 11), 3) == "8" &&
               word(words(t.screen(), 11), 5) == "16";
    };
    EXPECT_TRUE(t.wait_for(shown, 10s)) << t.screen().dump();
    ASSERT_TRUE(t.write("q"));
    EXPECT_EQ(t.exit_code(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminal, LiveView,
                         ::testing::Values(std::tuple{25, false}, std::tuple{24, false}, std::tuple{25, true}),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& p) {
                             return "Rows" + std::to_string(std::get<0>(p.param)) +
                                    (std::get<1>(p.param) ? "ClockSteppedBack" : "");
                         });

}  // namespace
}  // namespace diagnosis_test
