// A figure's text for a row of the live view, built in a fixed buffer with std::to_chars: the
// figures are drawn again for every picture under a stream, and printf's formatting was most of
// a picture's cost. Each piece gives the characters of the printf conversion named beside it.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <string_view>

#include "machine/host.h"

namespace diagnosis_view {

// Up to a row's width of text: what would go past it is cut, as no row shows more.
class FieldText {
public:
    static constexpr auto kCapacity = static_cast<std::size_t>(machine::kColumns);

    FieldText() = default;
    explicit FieldText(std::string_view s) { add(s); }

    // %s
    FieldText& add(std::string_view s) {
        const std::size_t n = std::min(s.size(), kCapacity - size_);
        std::copy_n(s.data(), n, buf_.data() + size_);
        size_ += n;
        return *this;
    }
    FieldText& add(char c, std::size_t count = 1) {
        const std::size_t n = std::min(count, kCapacity - size_);
        std::fill_n(buf_.data() + size_, n, c);
        size_ += n;
        return *this;
    }
    // %*s: right-aligned in width columns.
    FieldText& add_right(std::string_view s, std::size_t width) {
        if (s.size() < width) add(' ', width - s.size());
        return add(s);
    }
    // %-*s: left-aligned in width columns.
    FieldText& add_left(std::string_view s, std::size_t width) {
        add(s);
        return s.size() < width ? add(' ', width - s.size()) : *this;
    }
    // %*d, %*lld, %*llu
    template <std::integral Int>
    FieldText& add_int(Int v, std::size_t width = 0) {
        std::array<char, 24> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), v).ptr;
        return add_right(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())), width);
    }
    // %*.*f, for a precision up to 3: the same digits and rounding (the standard's to_chars
    // with a precision is printf's in the C locale), inf and nan included.
    FieldText& add_fixed(double v, int precision, std::size_t width = 0) {
        std::array<char, 330> digits{};  // DBL_MAX has 309 digits, then a sign, the point, 3 more
        const auto [end, ec] =
            std::to_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed, precision);
        if (ec != std::errc()) return *this;
        return add_right(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())), width);
    }

    std::string_view view() const { return {buf_.data(), size_}; }
    operator std::string_view() const { return view(); }

private:
    std::array<char, kCapacity> buf_{};
    std::size_t size_ = 0;
};

}  // namespace diagnosis_view
