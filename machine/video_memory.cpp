#include "machine/video_memory.h"

namespace machine {

std::uint8_t VideoMemory::read(int offset) const {
    if (offset < 0 || offset >= kVideoBytes) return 0;
    return bytes_[static_cast<std::size_t>(offset)];
}


std::uint16_t VideoMemory::read_cell(int cell) const {
    const auto i = static_cast<std::size_t>(cell) * 2;
    return static_cast<std::uint16_t>(bytes_[i] | (bytes_[i + 1] << 8));
}

void VideoMemory::write_cell_raw(int cell, std::uint16_t char_and_attr) {
    const auto i = static_cast<std::size_t>(cell) * 2;
    bytes_[i] = static_cast<std::uint8_t>(char_and_attr & 0xFF);
    bytes_[i + 1] = static_cast<std::uint8_t>(char_and_attr >> 8);
    changed(static_cast<int>(i));
}

}  // namespace machine
