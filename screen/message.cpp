#include "screen/message.h"

namespace mousetest {

// Not drawn yet: the message area and the highlight come with the screen work.
void ClrMessage() {}
void MaskSelect() {}

}  // namespace mousetest
