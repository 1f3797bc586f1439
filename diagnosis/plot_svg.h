// The diagnosis as one self-contained SVG picture to share: the figures table, plots against
// time (intervals, polling rate, counts, speed, buttons, wheels) and the interval histogram.
// Written by hand: plain elements with real text, no script, no fonts or files of its own,
// its size set by the picture's width, not the recording's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnosis/mouse_diagnosis.h"
#include "diagnosis/plot_columns.h"
#include "diagnosis/plot_scale.h"
#include "diagnosis/report.h"

namespace diagnosis::plot {

struct Area {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Where everything lies, in the picture's pixels (one SVG unit each).
struct SvgLayout {
    int width = 0, height = 0;
    std::int64_t span_us = 1;  // the time at the right edge of every plot; the left is 0
    Area table, histogram, intervals, rate, counts, speed, buttons, wheels;
    std::vector<std::size_t> button_lanes;  // the buttons with a lane, top to bottom
    int wheel_lanes = 1;                    // the vertical wheel, and the horizontal one when used
    double lane_px = 0;                     // the height of a button's lane
    double wheel_lane_px = 0;

    double x_of(std::int64_t t_us) const;
    // The y of an interval, and of a rate, on their log scales.
    double interval_y(double us) const;
    double rate_y(double hz) const;
    // The middle of a button's lane; the top of the picture when it has none.
    double lane_y(std::size_t button) const;
};

// The intervals' axis, the rates' axis, and the burst gap marked on the first.
inline constexpr double kIntervalAxisLowUs = 100, kIntervalAxisHighUs = 60'000;
inline constexpr double kRateAxisLowHz = 50, kRateAxisHighHz = 20'000;

// source: as the picture names it, whose length may take the table a line more.
SvgLayout svg_layout(const Figures& f, const Timeline& timeline, const SourceInfo& source = {});

// polling_rate_hz: the rate marked on the intervals and rate plots (none when 0). The figures
// are in the picture twice: as the text report's table, and whole as JSON in its metadata.
// The title names the device the recording names, or else the source.
std::string svg_report(const Figures& f, const Timeline& timeline, const SourceInfo& source, double polling_rate_hz);
inline std::string svg_report(const Figures& f, const Timeline& timeline, std::string_view path, double polling_rate_hz) {
    return svg_report(f, timeline, SourceInfo{path, {}, {}}, polling_rate_hz);
}

// Text made safe for XML: &, < and > escaped, control characters and bytes that are not UTF-8
// replaced by '?'.
std::string xml_text(std::string_view s);

}  // namespace diagnosis::plot
