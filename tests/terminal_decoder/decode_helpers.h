// Helpers for the decoder tests: decode a byte string in one go or split at every point, and
// print events readably when a comparison fails.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/input_decoder.h"

namespace host::terminal {
void PrintTo(const Keystroke& k, std::ostream* os);
void PrintTo(const MouseReport& m, std::ostream* os);
void PrintTo(const MouseExtra& m, std::ostream* os);
void PrintTo(const ModeReport& m, std::ostream* os);
void PrintTo(const DeviceAttributes&, std::ostream* os);
}  // namespace host::terminal

namespace decoder_test {

using host::terminal::InputEvent;

// The bytes with control and non-ASCII bytes escaped, for failure messages.
std::string escaped(std::string_view bytes);

// Keystrokes from values, for short expectations.
std::vector<InputEvent> keys(std::initializer_list<std::uint16_t> values);

// Decodes bytes fed at once to a fresh decoder (no expiry afterwards).
std::vector<InputEvent> decode(std::string_view bytes, bool pixel_reports = false);

// Expects the same events as decode(bytes) when the bytes come in two reads (at every split
// point, the second read 1 ms later) and one byte per read.
void expect_same_when_split(std::string_view bytes, bool pixel_reports = false);

}  // namespace decoder_test
