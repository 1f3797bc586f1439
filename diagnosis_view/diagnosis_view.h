// The live view of the diagnosis, run on the machine like the program: drawn into its video
// memory (so it shows wherever the program shows), fed by the frames of the mouse source.
#pragma once

#include <string_view>

#include "diagnosis_view/live_diagnosis.h"
#include "machine/host.h"
#include "machine/machine.h"

namespace diagnosis_view {

// At most one new picture of the figures this often, however fast the frames come.
inline constexpr std::uint64_t kRedrawUs = machine::Machine::kFrameUs;

// Shows the figures until q (status 0) or the end of the input (status 0); r resets them.
// Without a text screen or a mouse, says so on standard output and returns 1, as the program
// does (" Mouse not installed", the reason following on standard error).
int run_diagnosis_view(machine::Machine& m, machine::Clock& clock, LiveDiagnosis& live, std::string_view source);

}  // namespace diagnosis_view
