#include "host/terminal/input_decoder.h"

namespace host::terminal {

// Not decoding yet: the decoder arrives with the terminal host.
void InputDecoder::feed(std::string_view, std::uint64_t, std::vector<InputEvent>&) {}
void InputDecoder::expire(std::uint64_t, std::vector<InputEvent>&) {}
std::optional<std::uint64_t> InputDecoder::deadline_us() const { return std::nullopt; }

}  // namespace host::terminal
