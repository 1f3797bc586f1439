// The figures of the diagnosis drawn into the 80 x 25 text cells: intervals and their
// histogram, rate switches, losses, motion, buttons and wheels. Rows 1 to 24 hold every figure
// (a terminal of 80 x 24 shows them all); row 25 has the totals.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis_view/screen_cells.h"
#include "machine/video_memory.h"

namespace diagnosis_view {

// The pictures of one source's figures: what never changes (the title, the headings, the
// histogram's scale) is drawn once; the rows of the buttons, the chatter and the wheels, which
// stand still under a stream of motion, are drawn again only when what they show changed.
class DiagnosisScreen {
public:
    DiagnosisScreen(std::string_view source, bool colour);
    // Writes only the cells that differ from what they hold, so an unchanged figure costs
    // nothing to present. status: a line above the buttons (a device that went away), or empty.
    void draw(machine::VideoMemory& video, const diagnosis::Figures& f, std::string_view status = {});

private:
    // What a row drawn only on a change showed.
    struct ChatterRow {
        std::int64_t threshold_us = 0;
        std::uint64_t count = 0;
        std::optional<std::size_t> last_button;
        std::int64_t last_at_us = 0, last_gap_us = 0;
        bool operator==(const ChatterRow&) const = default;
    };
    struct WheelRow {
        std::uint64_t positive = 0, negative = 0, reversals = 0, double_scroll_frames = 0;
        std::optional<double> units_per_detent;
        bool operator==(const WheelRow&) const = default;
    };
    void draw_buttons(const diagnosis::Figures& f);
    void draw_chatter(const ChatterRow& c);
    void draw_wheel(int row, const char* name, const WheelRow& w, const char* pos, const char* neg);

    Attrs a_;
    Cells fixed_;    // the picture without its figures
    Cells picture_;  // the last one drawn
    std::optional<std::array<diagnosis::ButtonFigures, diagnosis::kButtons>> buttons_;
    std::optional<ChatterRow> chatter_;
    std::optional<WheelRow> vertical_, horizontal_;
};

// One picture, as DiagnosisScreen draws it.
void draw_diagnosis(machine::VideoMemory& video, const diagnosis::Figures& f, std::string_view source,
                    bool colour, std::string_view status = {});

// Histogram bars: each bin two cells wide, this many rows high, in half-cell steps.
inline constexpr int kHistogramRows = 8;
inline constexpr int kHistogramTopRow = 3;
inline constexpr int kHistogramLeftCol = 43;

}  // namespace diagnosis_view
