/*
 * Prints the listing of input devices as text or JSON, then lets whether one was chosen decide the
 * exit status.
 */
#include "app/list.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "host/evdev/device_list.h"
#include "host/printable_name.h"

namespace app {

int list_pointers(bool json) {
    const host::evdev::DeviceTree tree;
    const host::evdev::DeviceListing listing = host::evdev::list_devices(tree);
    const std::string text = json ? host::evdev::listing_json(listing, tree) : host::evdev::listing_text(listing);
    // Cleared so a failure that sets no errno reads "write error", not a stale reason.
    errno = 0;
    // Buffered text may fail only when flushed, so a full disk shows here.
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "mousetest: cannot write to standard output: %s\n",
                     error != 0 ? std::generic_category().message(error).c_str() : "write error");
        return 1;
    }
    if (listing.choice() != nullptr) return 0;
    if (!json) std::fprintf(stderr, "mousetest: %s\n", host::printable_name(listing.failure(tree)).c_str());
    return 1;
}

}  // namespace app
