// The report rate test and its event handler.
#pragma once

#include <cstdint>

namespace mousetest {

void RepRate();
void Interrupt_Rate();

}  // namespace mousetest
