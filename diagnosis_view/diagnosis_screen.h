// The figures of the diagnosis drawn into the 80 x 25 text cells: intervals and their
// histogram, rate switches, losses, motion, buttons and wheels. Rows 1 to 24 hold every figure
// (a terminal of 80 x 24 shows them all); row 25 has the totals.
#pragma once

#include <string_view>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis_view/screen_cells.h"
#include "machine/video_memory.h"

namespace diagnosis_view {

// The pictures of one source's figures: what never changes (the title, the headings, the
// histogram's scale) is drawn once, and each picture starts from it and adds the figures.
class DiagnosisScreen {
public:
    DiagnosisScreen(std::string_view source, bool colour);
    // Writes only the cells that differ from what they hold, so an unchanged figure costs
    // nothing to present. status: a line above the buttons (a device that went away), or empty.
    void draw(machine::VideoMemory& video, const diagnosis::Figures& f, std::string_view status = {});

private:
    Attrs a_;
    Cells fixed_;    // the picture without its figures
    Cells picture_;  // the one being drawn
};

// One picture, as DiagnosisScreen draws it.
void draw_diagnosis(machine::VideoMemory& video, const diagnosis::Figures& f, std::string_view source,
                    bool colour, std::string_view status = {});

// Histogram bars: each bin two cells wide, this many rows high, in half-cell steps.
inline constexpr int kHistogramRows = 8;
inline constexpr int kHistogramTopRow = 3;
inline constexpr int kHistogramLeftCol = 43;

}  // namespace diagnosis_view
