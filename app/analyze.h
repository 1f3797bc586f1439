// --analyze FILE: the diagnosis of a recording, printed as text or JSON, and drawn as an SVG
// picture with --svg; no terminal needed. A character device (an event device) or a FIFO is
// read as it comes, until its end or SIGINT or SIGTERM, and the report is of what came.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// Prints the report to standard output and returns 0 (also when SIGINT or SIGTERM ended a live
// source); says on standard error why the file cannot be analysed (it cannot be read, or it
// is not a recording, or nothing came before the interrupt) or its report or picture cannot
// be written (or the picture would overwrite it), and returns 1. svg: the file the picture
// goes to as well, or "-" for standard output in place of the report.
int analyze_recording(const std::string& path, bool json, std::int64_t chatter_us,
                      const std::optional<std::string>& svg = std::nullopt);

}  // namespace app
