// A picture of the live view built whole off screen, then copied to video memory cell by cell,
// only where it differs: each cell is written once, and an unchanged one not at all.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "machine/video_memory.h"

namespace diagnosis_view {

// The attributes of the live view's pictures, in colour or on a monochrome display.
struct Attrs {
    std::uint8_t title, label, value, alarm, bar;
};

inline Attrs attrs_for(bool colour) {
    if (colour) return {0x70, 0x07, 0x0F, 0x0C, 0x0B};  // grey on black, bright, red, cyan
    return {0x70, 0x07, 0x0F, 0x0F, 0x07};
}

class Cells {
public:
    explicit Cells(std::uint8_t blank_attr) {
        for (std::size_t i = 0; i < kRowBytes; i += 2) {
            buf_[i] = ' ';
            buf_[i + 1] = blank_attr;
        }
        for (std::size_t at = kRowBytes; at < buf_.size(); at += kRowBytes)
            std::copy_n(buf_.begin(), kRowBytes, buf_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // One cell; outside the screen, nothing.
    void put(int row, int col, std::uint8_t ch, std::uint8_t attr) {
        if (row < 1 || row > machine::kRows || col < 1 || col > machine::kColumns) return;
        const std::size_t offset = index(row, col);
        buf_[offset] = ch;
        buf_[offset + 1] = attr;
    }
    std::uint8_t ch(int row, int col) const { return buf_[index(row, col)]; }
    // Text from col, cut at the right edge; returns the column after it.
    int text(int row, int col, std::string_view s, std::uint8_t attr) {
        for (const char c : s) put(row, col++, static_cast<std::uint8_t>(c), attr);
        return col;
    }
    // Text from col up to end_col, cut there; returns the column after the last written.
    int run(int row, int col, std::string_view s, std::uint8_t attr, int end_col) {
        if (row < 1 || row > machine::kRows || col < 1) return col;
        const int room = std::min(end_col, machine::kColumns) - col + 1;
        if (room <= 0) return col;
        const auto n = std::min(s.size(), static_cast<std::size_t>(room));
        std::uint8_t* out = buf_.data() + index(row, col);
        for (std::size_t i = 0; i < n; ++i) {
            out[2 * i] = static_cast<std::uint8_t>(s[i]);
            out[2 * i + 1] = attr;
        }
        return col + static_cast<int>(n);
    }
    // Cells from_col to to_col of a row as another picture has them.
    void copy_cells(const Cells& from, int row, int from_col, int to_col) {
        const auto begin = static_cast<std::ptrdiff_t>(index(row, from_col));
        const auto end = static_cast<std::ptrdiff_t>(index(row, to_col) + 2);
        std::copy(from.buf_.begin() + begin, from.buf_.begin() + end, buf_.begin() + begin);
    }
    // Rows first_row to last_row as another picture has them.
    void copy_rows(const Cells& from, int first_row, int last_row) {
        const auto begin = static_cast<std::ptrdiff_t>(index(first_row, 1));
        const auto end = static_cast<std::ptrdiff_t>(index(last_row, 1) + kRowBytes);
        std::copy(from.buf_.begin() + begin, from.buf_.begin() + end, buf_.begin() + begin);
    }
    void fill(int row, int from_col, int to_col, std::uint8_t attr) {
        for (int c = from_col; c <= to_col; ++c) put(row, c, ' ', attr);
    }
    // A row the same as on screen is passed over whole (most are, from picture to picture),
    // then 4 cells at a time.
    void copy_to(machine::VideoMemory& v) const {
        const std::uint8_t* shown = v.bytes().data();
        for (std::size_t row = 0; row < kRows; ++row) {
            const std::size_t row_at = row * kRowBytes;
            if (std::memcmp(buf_.data() + row_at, shown + row_at, kRowBytes) == 0) continue;
            for (std::size_t word = 0; word < kRowBytes / kWordBytes; ++word) {
                const std::size_t word_at = row_at + word * kWordBytes;
                if (std::memcmp(buf_.data() + word_at, shown + word_at, kWordBytes) == 0) continue;
                for (std::size_t cell = 0; cell < kWordBytes / 2; ++cell) {
                    const std::size_t i = word_at + cell * 2;
                    if (shown[i] == buf_[i] && shown[i + 1] == buf_[i + 1]) continue;
                    v.write(static_cast<int>(i), buf_[i]);
                    v.write(static_cast<int>(i + 1), buf_[i + 1]);
                }
            }
        }
    }

private:
    static constexpr auto kRows = static_cast<std::size_t>(machine::kRows);
    static constexpr auto kRowBytes = static_cast<std::size_t>(machine::kColumns) * 2;
    static constexpr std::size_t kWordBytes = 8;  // 4 cells compared at once; a row is 20 of them
    static std::size_t index(int row, int col) {
        return static_cast<std::size_t>((row - 1) * machine::kColumns + (col - 1)) * 2;
    }
    std::array<std::uint8_t, machine::kVideoBytes> buf_{};
};

}  // namespace diagnosis_view
