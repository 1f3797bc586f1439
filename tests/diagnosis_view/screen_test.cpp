// The figures as the view draws them: a long title's source shortened where it matters least, values under a
// threshold never shown as the threshold, the intervals beyond the histogram's bins in bars of
// their own.
#include <gtest/gtest.h>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis_view/diagnosis_screen.h"
#include "machine/video_memory.h"
#include "support/screen_text.h"

namespace {

using testing_support::row_text;

std::string row(const machine::VideoMemory& v, int r) { return row_text(v.bytes(), 1, r, 80); }

TEST(DiagnosisScreen, ALongSourceKeepsItsNameAndItsPathsTail) {
    machine::VideoMemory v;
    const std::string source = "/home/someone/recordings/" + std::string(60, 'x') + "/Logitech G Pro.evemu";
    diagnosis_view::draw_diagnosis(v, diagnosis::Figures{}, source, true);
    EXPECT_EQ(row(v, 1).rfind(" mousetest diagnosis: ...xxx", 0), 0u) << row(v, 1);
    EXPECT_NE(row(v, 1).find("xxx/Logitech G Pro.evemu r resets"), std::string::npos) << row(v, 1);
    // A name first keeps its head: a device's name, ids and bus; a recording's device name
    // with the tail of its path.
    diagnosis_view::draw_diagnosis(v, diagnosis::Figures{}, "Logitech G Pro Wireless Gaming Mouse (046d:c088, USB) /dev/input/event12", true);
    EXPECT_EQ(row(v, 1).substr(0, 61), " mousetest diagnosis: Logitech G Pro Wireless Gaming Mouse ( ") << row(v, 1);
    diagnosis_view::draw_diagnosis(v, diagnosis::Figures{}, "G Pro in " + source, true);
    EXPECT_EQ(row(v, 1).substr(0, 61), " mousetest diagnosis: G Pro in ...xxxxx/Logitech G Pro.evemu ") << row(v, 1);
}

TEST(DiagnosisScreen, AGapJustUnderTheChatterThresholdIsNotShownAsIt) {
    diagnosis::Figures f;
    f.buttons[0].presses = 2;
    f.buttons[0].shortest_gap_us = 24'999;
    f.buttons[0].chatter = 1;
    f.chatter_count = 1;
    f.chatter.push_back({0, 1'000'000, 24'999});
    machine::VideoMemory v;
    diagnosis_view::draw_diagnosis(v, f, "m", true);
    EXPECT_NE(row(v, 15).find(" 24.9 ms "), std::string::npos) << row(v, 15);
    EXPECT_NE(row(v, 22).find("24.9 ms after its release"), std::string::npos) << row(v, 22);
}

TEST(DiagnosisScreen, IntervalsBelowAndAboveTheBinsHaveBarsOfTheirOwn) {
    diagnosis::Figures f;
    f.intervals.count = 30;
    f.intervals.below_histogram = 10;
    f.intervals.above_histogram = 20;
    machine::VideoMemory v;
    diagnosis_view::draw_diagnosis(v, f, "m", true);
    const int bottom = diagnosis_view::kHistogramTopRow + diagnosis_view::kHistogramRows - 1;
    const int below_col = diagnosis_view::kHistogramLeftCol - 2;
    const int above_col = diagnosis_view::kHistogramLeftCol + 2 * static_cast<int>(diagnosis::kHistogramBins);
    EXPECT_EQ(testing_support::cell_char(v.bytes(), below_col, bottom), 0xDB);
    EXPECT_EQ(testing_support::cell_char(v.bytes(), above_col, diagnosis_view::kHistogramTopRow), 0xDB);  // the tallest
    EXPECT_EQ(testing_support::cell_char(v.bytes(), below_col, diagnosis_view::kHistogramTopRow), ' ');  // half as tall
    EXPECT_EQ(testing_support::cell_char(v.bytes(), below_col, diagnosis_view::kHistogramTopRow + 8), '<');
    EXPECT_EQ(testing_support::cell_char(v.bytes(), above_col, diagnosis_view::kHistogramTopRow + 8), '>');
}

}  // namespace
