#include "menu_actions/report_rate.h"

namespace mousetest {

// Not built yet: a placeholder that returns at once.
void RepRate() {}
void Interrupt_Rate() {}

}  // namespace mousetest
