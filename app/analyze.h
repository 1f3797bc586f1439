// --analyze FILE: the diagnosis of a recording, printed as text or JSON; no terminal needed.
#pragma once

#include <cstdint>
#include <string>

namespace app {

// Prints the report to standard output and returns 0; says on standard error why the file
// cannot be analysed (it cannot be read, or it is not a recording) and returns 1.
int analyze_recording(const std::string& path, bool json, std::int64_t chatter_us);

}  // namespace app
