// The diagnosis's figures as a text report for people and as one JSON object for scripts and
// bug reports. The JSON field names are stable: the manual page lists them.
#pragma once

#include <string>
#include <string_view>

#include "diagnosis/mouse_diagnosis.h"

namespace diagnosis {

// source: what was analysed (a file name), said in the first line and in "source".
std::string text_report(const Figures& f, std::string_view source);
std::string json_report(const Figures& f, std::string_view source);

// "1,000" style thousands; "off the grid" for rate 0.
std::string standard_rate_text(int rate_hz);

}  // namespace diagnosis
