// The report rate test and its event handler: how many reports a second the mouse driver
// delivers, measured over periods of 14 timer ticks.
#pragma once

#include <cstdint>

namespace mousetest {

void RepRate();
void Interrupt_Rate();

// The handler's count of reports in the current period. 32 bits: a period is at most 14 ticks,
// so even 8,000 reports a second come nowhere near a wrap. Volatile because the program treats
// the handler as an interrupt that may run between any two of its instructions: here the pump
// calls it on the same thread, but the test's loop must not rely on that.
extern volatile std::uint32_t RateCount;

// Reports per second for the count of a period of exactly 14 tick intervals, rounded.
int Rate_Of(std::uint32_t count);

}  // namespace mousetest
