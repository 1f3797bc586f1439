#include "menu_actions/text_cursor.h"

namespace mousetest {

// Not built yet: a placeholder that returns at once.
void TextCur() {}

}  // namespace mousetest
