// The text cursor picker.
#pragma once

#include <cstdint>

namespace mousetest {

void TextCur();

}  // namespace mousetest
