// --list: the input devices with pointer capabilities, as text or JSON, on standard output.
#pragma once

namespace app {

// Status 0 when a device can be read as the mouse (the one `--mouse evdev` takes), else 1 with
// the reason (on standard error after the text, in the JSON's failure); 1 too when standard
// output cannot be written.
int list_pointers(bool json);

}  // namespace app
