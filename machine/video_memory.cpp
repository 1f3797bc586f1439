/*
 * Bounds-checked reads of single screen bytes.
 */
#include "machine/video_memory.h"

namespace machine {

std::uint8_t VideoMemory::read(int offset) const {
    // Must precede the cast, which would make -1 huge.
    if (offset < 0 || offset >= kVideoBytes) return 0;
    return bytes_[static_cast<std::size_t>(offset)];
}

}  // namespace machine
