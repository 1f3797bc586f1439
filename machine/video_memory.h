// Text video memory: 80 x 25 cells of (character, attribute), the same cells whether the
// program reaches them through segment 0xB800 (colour) or 0xB000 (monochrome).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "machine/host.h"

namespace machine {

inline constexpr std::uint16_t kColourSegment = 0xB800;
inline constexpr std::uint16_t kMonoSegment = 0xB000;

class VideoMemory {
public:
    using Bytes = std::array<std::uint8_t, kVideoBytes>;
    // Called for every program write, with the byte offset written.
    using WriteWatch = std::function<void(int offset)>;

    // Program access (console, direct writes). Offsets outside the screen read 0 and
    // ignore writes: the memory past the last cell is not the screen.
    std::uint8_t read(int offset) const;
    void write(int offset, std::uint8_t value) {
        if (offset < 0 || offset >= kVideoBytes) return;
        if (watch_) watch_(offset);
        auto& byte = bytes_[static_cast<std::size_t>(offset)];
        if (byte != value) {
            byte = value;
            changed(offset);
        }
    }

    // The mouse driver's own access to the cell it draws its cursor into.
    std::uint16_t read_cell(int cell) const {
        const auto i = static_cast<std::size_t>(cell) * 2;
        return static_cast<std::uint16_t>(bytes_[i] | (bytes_[i + 1] << 8));
    }
    void write_cell_raw(int cell, std::uint16_t char_and_attr) {
        const auto i = static_cast<std::size_t>(cell) * 2;
        bytes_[i] = static_cast<std::uint8_t>(char_and_attr & 0xFF);
        bytes_[i + 1] = static_cast<std::uint8_t>(char_and_attr >> 8);
        changed(static_cast<int>(i));
    }

    const Bytes& bytes() const { return bytes_; }
    // Bumped on every change, so the display knows when to present.
    std::uint64_t generation() const { return generation_; }
    // Per row, the generation of its last change: rows not changed since a frame keep theirs.
    const RowCounters& row_generations() const { return row_generations_; }
    void set_write_watch(WriteWatch watch) { watch_ = std::move(watch); }

    static bool is_video_segment(std::uint16_t segment) {
        return segment == kColourSegment || segment == kMonoSegment;
    }

private:
    void changed(int offset) { row_generations_[static_cast<std::size_t>(offset / (kColumns * 2))] = ++generation_; }

    Bytes bytes_{};
    std::uint64_t generation_ = 0;
    RowCounters row_generations_{};
    WriteWatch watch_;
};

}  // namespace machine
