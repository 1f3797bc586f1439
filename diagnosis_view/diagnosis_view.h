// The live view of the diagnosis, run on the machine like the program: drawn into its video
// memory (so it shows wherever the program shows), fed by the reports of the mouse source.
#pragma once

#include <string_view>

#include "diagnosis_view/connection_status.h"
#include "diagnosis_view/live_diagnosis.h"
#include "diagnosis_view/paced_input.h"
#include "machine/host.h"
#include "machine/machine.h"

namespace diagnosis_view {

// At most one picture of the figures this often: a picture waits until then, and the reports
// that arrive meanwhile count in it (PacedInput reads them as their stamps allow). Once reports
// stop, the last one comes within this time; then nothing waits and the view sleeps.
inline constexpr std::uint64_t kPictureUs = 20'000;

// Shows the figures until q (status 0) or the end of the input (status 0); r resets them.
// Without a text screen or a mouse, says so on standard output and returns 1, as the program
// does (" Mouse not installed", the reason following on standard error). input is the one the
// machine waits on: the view tells it when a picture waits. connection: a followed device's
// comings and goings, shown under the title, or none.
int run_diagnosis_view(machine::Machine& m, machine::Clock& clock, LiveDiagnosis& live, std::string_view source,
                       PacedInput& input, const ConnectionStatus* connection = nullptr);

}  // namespace diagnosis_view
