// The diagnosis's figures as a text report for people and as one JSON object for scripts and
// bug reports. The JSON field names are stable: the manual page lists them.
#pragma once

#include <string>
#include <string_view>

#include "diagnosis/mouse_diagnosis.h"

namespace diagnosis {

// What was analysed: a file name (said in the first line and in "source"), the device's name
// the file carries (empty: none) and the file's format (empty: not said).
struct SourceInfo {
    std::string_view path, device, format;
};

std::string text_report(const Figures& f, const SourceInfo& source);
std::string json_report(const Figures& f, const SourceInfo& source);
inline std::string text_report(const Figures& f, std::string_view path) { return text_report(f, SourceInfo{path, {}, {}}); }
inline std::string json_report(const Figures& f, std::string_view path) { return json_report(f, SourceInfo{path, {}, {}}); }

// "1,000" style thousands; "off the grid" for rate 0.
std::string standard_rate_text(int rate_hz);

}  // namespace diagnosis
