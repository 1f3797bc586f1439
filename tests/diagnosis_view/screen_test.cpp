// The figures as the view draws them: a long title's source shortened where it matters least, values under a
// threshold never shown as the threshold, the intervals beyond the histogram's bins in bars of
// their own, values at the edges of their fields, and the rows kept between pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis_view/diagnosis_screen.h"
#include "machine/video_memory.h"
#include "support/screen_text.h"

namespace {

using testing_support::row_text;

// Reads all 80 cells of a row, with columns and rows counted from 1, so a test can compare
// positions as they stand on the screen.
std::string row(const machine::VideoMemory& v, int r) { return row_text(v.bytes(), 1, r, 80); }
// A row of blanks comes out empty: find_last_not_of then gives npos, and npos + 1 wraps to 0, so
// everything is erased.
std::string trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

TEST(DiagnosisScreen, ALongSourceKeepsItsNameAndItsPathsTail) {
    machine::VideoMemory v;
    // 25 + 60 + 21 = 106 characters, more than a whole row of 80, so the title has to shorten it.
    const std::string source = "/home/someone/recordings/" + std::string(60, 'x') + "/Logitech G Pro.evemu";
    diagnosis_view::draw_diagnosis(v, diagnosis::Figures{}, source, true);
    // rfind with position 0 can match only at the start, so this asks whether the row begins with
    // the text.
    EXPECT_EQ(row(v, 1).rfind(" mousetest diagnosis: ...xxx", 0), 0u) << row(v, 1);
    // The key help comes right after the file's name, so the shortening must leave room for it.
    EXPECT_NE(row(v, 1).find("xxx/Logitech G Pro.evemu r resets"), std::string::npos) << row(v, 1);
    // A name first keeps its head: a device's name, ids and bus; a recording's device name
    // with the tail of its path.
    diagnosis_view::draw_diagnosis(v, diagnosis::Figures{}, "Logitech G Pro Wireless Gaming Mouse (046d:c088, USB) /dev/input/event12", true);
    // The title takes 22 columns and the source 38, with a blank after it: 61 in all. The name is
    // cut at its 38th character, here the opening bracket.
    EXPECT_EQ(row(v, 1).substr(0, 61), " mousetest diagnosis: Logitech G Pro Wireless Gaming Mouse ( ") << row(v, 1);
    diagnosis_view::draw_diagnosis(v, diagnosis::Figures{}, "G Pro in " + source, true);
    // The same 38 columns: 9 of "G Pro in ", 3 dots, 5 of the x's and the 21 of the file's name
    // with its slash.
    EXPECT_EQ(row(v, 1).substr(0, 61), " mousetest diagnosis: G Pro in ...xxxxx/Logitech G Pro.evemu ") << row(v, 1);
}

TEST(DiagnosisScreen, AGapJustUnderTheChatterThresholdIsNotShownAsIt) {
    diagnosis::Figures f;
    f.buttons[0].presses = 2;
    // 24,999 us is 24.999 ms. Rounded to a tenth it would read 25.0, the threshold itself, beside
    // a count that calls it chatter; cut, it reads 24.9.
    f.buttons[0].shortest_gap_us = 24'999;
    f.buttons[0].chatter = 1;
    f.chatter_count = 1;
    // Button 0 (left), the time and the gap, both in microseconds. The total and the list are
    // separate fields, so a test sets both.
    f.chatter.push_back({0, 1'000'000, 24'999});
    machine::VideoMemory v;
    diagnosis_view::draw_diagnosis(v, f, "m", true);
    // The gap is printed in two places, the button's own row and the chatter row, and both must
    // cut it.
    EXPECT_NE(row(v, 15).find(" 24.9 ms "), std::string::npos) << row(v, 15);
    EXPECT_NE(row(v, 22).find("24.9 ms after its release"), std::string::npos) << row(v, 22);
}

TEST(DiagnosisScreen, IntervalsBelowAndAboveTheBinsHaveBarsOfTheirOwn) {
    diagnosis::Figures f;
    // 10 + 20 makes up the whole count, so the bins stay empty and the two outer bars alone set
    // the scale.
    f.intervals.count = 30;
    f.intervals.below_histogram = 10;
    f.intervals.above_histogram = 20;
    machine::VideoMemory v;
    diagnosis_view::draw_diagnosis(v, f, "m", true);
    const int bottom = diagnosis_view::kHistogramTopRow + diagnosis_view::kHistogramRows - 1;
    // A bin takes two columns, so one bar's width to the left of the first bin is 2 columns, and
    // the bar above the range starts 2 * kHistogramBins to the right of it.
    const int below_col = diagnosis_view::kHistogramLeftCol - 2;
    const int above_col = diagnosis_view::kHistogramLeftCol + 2 * static_cast<int>(diagnosis::kHistogramBins);
    // 0xDB is the full block of code page 437. Even the smaller bar must reach the bottom row.
    EXPECT_EQ(testing_support::cell_char(v.bytes(), below_col, bottom), 0xDB);
    EXPECT_EQ(testing_support::cell_char(v.bytes(), above_col, diagnosis_view::kHistogramTopRow), 0xDB);  // the tallest
    EXPECT_EQ(testing_support::cell_char(v.bytes(), below_col, diagnosis_view::kHistogramTopRow), ' ');  // half as tall
    EXPECT_EQ(testing_support::cell_char(v.bytes(), below_col, diagnosis_view::kHistogramTopRow + 8), '<');
    EXPECT_EQ(testing_support::cell_char(v.bytes(), above_col, diagnosis_view::kHistogramTopRow + 8), '>');
}

// Values at the edges of their fields, each with the whole row it gives: none shown as "-",
// negatives, tenths cut or rounded as each field does, counts too long for their field (cut
// at the histogram on the left half, at the screen's edge on a full row).
TEST(DiagnosisScreen, FiguresAtTheEdgesOfTheirFields) {
    // The lambdas below use it without a capture, which is allowed because they only read the
    // value of a constant.
    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
    // One picture: set changes default figures, row is the screen row counted from 1, and shown is
    // that whole row without its trailing blanks.
    struct Case {
        const char* what;
        std::function<void(diagnosis::Figures&)> set;
        int row;
        const char* shown;
    };
    const Case cases[] = {
        {"no interval yet", [](diagnosis::Figures&) {}, 4, " median         - us   mean         - us"},
        {"no polling rate yet", [](diagnosis::Figures&) {}, 7, " max            - us   steady     - %"},
        {"no polling rate yet", [](diagnosis::Figures&) {}, 2, " polling rate        - /s  (move the mouse faster)"},
        {"a negative median; a mean halfway rounds to even",
         [](diagnosis::Figures& f) {
             f.intervals.count = 3;
             f.intervals.median_us = -1;
             // 0.25 is exact in binary, so it is a true tie between 0.2 and 0.3, and the even
             // digit wins.
             f.intervals.mean_us = 0.25;
         },
         4, " median        -1 us   mean       0.2 us"},
        {"a minimum too long for its field is cut at the histogram",
         [](diagnosis::Figures& f) {
             f.intervals.count = 3;
             // The double nearest to 0.15 lies slightly below it, so even rounding to the nearest
             // tenth gives 0.1.
             f.intervals.sd_us = 0.15;
             // The number has 20 characters. It starts in column 29, and the left half ends at
             // column 40, so 12 of them are left.
             f.intervals.min_us = std::numeric_limits<std::int64_t>::min();
         },
         5, " sd           0.1 us   min  -92233720368"},
        {"a rate just under 99,999.95 keeps its tenth",
         [](diagnosis::Figures& f) {
             f.intervals.count = 1;
             f.intervals.rate_hz = 99'999.94;
         },
         8, " typical 99999.9/s standard off the grid"},
        {"from 99,999.95 a rate has none",
         [](diagnosis::Figures& f) {
             f.intervals.count = 1;
             // With a tenth it would read 100000.0, eight characters where 99999.9 takes seven;
             // without it the "/s" stays in its column.
             f.intervals.rate_hz = 99'999.95;
         },
         8, " typical  100000/s standard off the grid"},
        {"a steady share under 90 % rounds up to it",
         [](diagnosis::Figures& f) {
             f.intervals.count = 1;
             f.intervals.max_us = 5;
             f.intervals.polling_interval_us = 1000;
             // 89.99 % becomes 90.0 here: this field rounds, while the gaps and holds are cut.
             f.intervals.steady_share = 0.8999;
         },
         7, " max            5 us   steady  90.0 %"},
        {"the polling rate and its standard",
         [](diagnosis::Figures& f) {
             f.intervals.polling_interval_us = 1000;
             f.intervals.polling_rate_hz = 1000;
             f.intervals.polling_standard_rate_hz = 1000;
         },
         2, " polling rate   1000.0 /s  standard 1,000 /s    last second        - /s"},
        {"the terminal's stamps",
         [](diagnosis::Figures& f) { f.stamps = diagnosis::Stamps::kWhenRead; }, 2,
         " times are the terminal's read times"},
        {"the last rate switch is cut at the histogram",
         [](diagnosis::Figures& f) {
             f.rate_switch_count = 1;
             // From 1000 to 500 at 1.5 s. The unit after 1.500 falls beyond column 40 and is lost.
             f.rate_switches.push_back({1000, 500, 1'500'000});
         },
         9, " rate switches     1  1000>500 at 1.500"},
        {"the most presses push the row past the screen's edge",
         [](diagnosis::Figures& f) {
             // The 20 digits end in column 29 instead of 18, so the rest of the row moves right by
             // 11 and its last count, normally in column 75, drops off the screen.
             f.buttons[0].presses = kHuge;
             f.buttons[0].shortest_hold_us = 99;
             f.buttons[0].shortest_gap_us = 24'999;
         },
         15, " left    18446744073709551615         0.0 ms       24.9 ms        0        0"},
        {"negative times keep their sign",
         [](diagnosis::Figures& f) {
             f.buttons[1].presses = 2;
             // -0.05 ms cut to a tenth is zero, yet the minus sign must still show.
             f.buttons[1].shortest_hold_us = -50;
             f.buttons[1].shortest_gap_us = -1500;
             f.buttons[1].chatter = 1;
         },
         16, " right           2        -0.0 ms       -1.5 ms        1        0         0"},
        {"no hold or gap yet", [](diagnosis::Figures&) {}, 17,
         " middle          0              -             -        0        0         0"},
        {"the last chatter",
         [](diagnosis::Figures& f) {
             f.chatter_count = 1;
             f.chatter.push_back({1, 2'000'000, 24'999});
         },
         22, " chatter (under 25 ms) 1  last: right at 2.000 s, 24.9 ms after its release"},
        {"a detent of other than 120 units",
         [](diagnosis::Figures& f) {
             f.vertical.detents_positive = 3;
             f.vertical.detents_negative = 1;
             // 400 units over 3 + 1 detents, both directions counted, gives 100.0 a detent.
             f.vertical.hi_res_units = 400;
         },
         23, " wheel  up         3 down      1  a detent  100.0  reversals    0  double    0"},
        {"the most events; a duration rounded to the millisecond",
         [](diagnosis::Figures& f) {
             f.events = kHuge;
             // 1.234567 s is rounded to 1.235; cut, it would read 1.234.
             f.duration_us = 1'234'567;
         },
         25, " 18446744073709551615 events, 0 frames, 0 motion reports over 1.235 s"},
    };
    for (const Case& c : cases) {
        // New figures and a new screen for each case, so nothing set or drawn by one case can
        // reach the next.
        diagnosis::Figures f;
        c.set(f);
        machine::VideoMemory v;
        diagnosis_view::draw_diagnosis(v, f, "m", true);
        EXPECT_EQ(trimmed(row(v, c.row)), c.shown) << c.what;
    }
}

// The rows kept from picture to picture follow their figures, back to none after a reset,
// and a screen something else drew on meanwhile (the time view) is given back whole.
TEST(DiagnosisScreen, KeptRowsFollowTheirFiguresAndComeBackAfterAnotherScreen) {
    // Unlike draw_diagnosis, this object lives from picture to picture, so a row it kept too long
    // would show here.
    diagnosis_view::DiagnosisScreen screen("m", true);
    machine::VideoMemory v;
    diagnosis::Figures f;
    f.buttons[0].presses = 1;
    f.chatter_count = 1;
    f.chatter.push_back({0, 1'000'000, 5'000});
    f.vertical.detents_positive = 2;
    f.events = 12'345;
    f.intervals.count = 4;
    f.intervals.median_us = 1000;
    // All four intervals are in one bin, so the later reset has a bar to take away as well as rows
    // of text.
    f.intervals.histogram[8] = 4;
    f.rate_switch_count = 1;
    f.rate_switches.push_back({1000, 500, 1'500'000});
    f.held[0] = true;
    screen.draw(v, f);
    // Only the presses and the detents change. Their rows must be drawn anew, and the chatter row
    // must still be there.
    f.buttons[0].presses = 2;
    f.vertical.detents_positive = 3;
    screen.draw(v, f);
    EXPECT_EQ(trimmed(row(v, 15)).substr(0, 18), " left            2");
    EXPECT_EQ(trimmed(row(v, 23)).substr(0, 20), " wheel  up         3");
    EXPECT_NE(row(v, 22).find("last: left at 1.000 s, 5.0 ms"), std::string::npos) << row(v, 22);

    const diagnosis::Figures none;
    // Every figure set above is back to its default, so a row left from the earlier pictures would
    // differ from a screen drawn from nothing.
    screen.draw(v, none);
    machine::VideoMemory fresh;
    diagnosis_view::draw_diagnosis(fresh, none, "m", true);
    EXPECT_EQ(testing_support::screen_text(v.bytes()), testing_support::screen_text(fresh.bytes()));

    // A step of 7 is odd, so the writes fall in turn on character bytes and colour bytes, all over
    // the screen.
    for (int offset = 0; offset < machine::kVideoBytes; offset += 7) v.write(offset, 0xB1);
    // The figures are the same as in the last picture, so comparing figures alone would not reveal
    // that the screen needs repair.
    screen.draw(v, none);
    // Compares the raw bytes, not the text as above, because the colours were overwritten too.
    EXPECT_EQ(v.bytes(), fresh.bytes());
}

}  // namespace
