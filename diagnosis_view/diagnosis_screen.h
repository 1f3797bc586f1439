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
// histogram's scale) is drawn once; a row, and the histogram's bars, are drawn again only when
// what they show changed (under a stream of motion most stand still). The totals' row, which
// may show a status, is drawn every time.
class DiagnosisScreen {
public:
    DiagnosisScreen(std::string_view source, bool colour);
    // Writes only the cells that differ from what they hold, so an unchanged figure costs
    // nothing to present. status: a line above the buttons (a device that went away), or empty.
    void draw(machine::VideoMemory& video, const diagnosis::Figures& f, std::string_view status = {});

    // The histogram's bars in half cells, the bins' and those beyond them each side.
    using Bars = std::array<int, diagnosis::kHistogramBins + 2>;
    // The values a row shows, as their bits.
    using RowKey = std::array<std::uint64_t, 5>;

private:
    // True, and the key kept, when a row's values differ from the last picture's.
    bool row_changed(int row, const RowKey& key);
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
    std::array<std::optional<RowKey>, machine::kRows + 1> row_keys_;  // by row, from 1
    std::optional<Bars> bars_;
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
