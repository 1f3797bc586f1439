// The message area below the menu and the highlight of the chosen menu box.
#pragma once

namespace mousetest {

void ClrMessage();
void MaskSelect();

}  // namespace mousetest
