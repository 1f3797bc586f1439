#include "host/joined_input.h"

#include <algorithm>

namespace host {

void JoinedInput::read(machine::InputSink& sink) {
    keyboard_.read_keys(sink);
    mouse_.read_ready(sink, clock_.now_us());
}

void JoinedInput::wait(std::optional<std::uint64_t> deadline_us) {
    // A recording replayed at the pace of its timestamps is due without its descriptor stirring.
    if (const auto due = mouse_.deadline_us()) deadline_us = std::min(deadline_us.value_or(*due), *due);
    keyboard_.wait_keys(deadline_us, mouse_.fd());
}

}  // namespace host
