// The live view of the diagnosis, run on the machine like the program: drawn into its video
// memory (so it shows wherever the program shows), fed by the frames of the mouse source.
#pragma once

#include <string_view>

#include "diagnosis_view/live_diagnosis.h"
#include "machine/host.h"
#include "machine/machine.h"

namespace diagnosis_view {

// How often a new picture of the figures may come. Frames stamped by their source (a device, a
// replay) take the machine's frame slots: a picture per slot, and the input read a slot's worth
// at a time meanwhile. Frames stamped when read (the terminal's) need each report read as it
// arrives, which the machine does only while no frame waits for its slot: pictures are spaced
// further apart than a slot, so that none ever waits.
enum class Pictures { kEverySlot, kSpaced };
inline constexpr std::uint64_t kSpacedPictureUs = 20'000;

// Shows the figures until q (status 0) or the end of the input (status 0); r resets them.
// Without a text screen or a mouse, says so on standard output and returns 1, as the program
// does (" Mouse not installed", the reason following on standard error).
int run_diagnosis_view(machine::Machine& m, machine::Clock& clock, LiveDiagnosis& live, std::string_view source,
                       Pictures pictures);

}  // namespace diagnosis_view
