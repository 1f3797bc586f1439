// The speed of a motion count: 8.7 dots per mickey, truncated exactly as the product with the
// double nearest 8.7, in 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "menu_actions/tracking_speed.h"

using mousetest::Speed;

TEST(Speed, ExamplesAndExtremes) {
    const struct {
        int count;
        std::int32_t speed;
    } cases[] = {
        {0, 0},     {1, 8},        {2, 17},         {9, 78},           {10, 86},
        {11, 95},   {20, 173},     {100, 869},      {115, 1000},       {-1, -8},
        {-10, -86}, {3767, 32772}, {32767, 285072}, {-32768, -285081},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Speed(static_cast<std::int16_t>(c.count)), c.speed) << "count " << c.count;
}

// trunc(c x d) for d the double nearest 8.7, exactly: d is m / 2^s for an integer m of a
// double's 53 bits, so |c| x m needs up to 68 bits, more than any floating type is sure to
// hold; it is taken in two 32-bit halves of m.
std::int32_t exact_truncated_product(int c) {
    int exponent = 0;
    const double fraction = std::frexp(8.7, &exponent);
    constexpr int digits = std::numeric_limits<double>::digits;
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, digits));
    const int s = digits - exponent;
    const auto magnitude = static_cast<std::uint64_t>(c < 0 ? -c : c);
    const std::uint64_t high = magnitude * (m >> 32), low = magnitude * (m & 0xFFFFFFFF);
    const auto q = static_cast<std::int32_t>((high + (low >> 32)) >> (s - 32));
    return c < 0 ? -q : q;
}

TEST(Speed, TruncatesLikeTheExactProductWithTheDoubleForEveryCount) {
    for (int c = -32768; c <= 32767; ++c)
        ASSERT_EQ(Speed(static_cast<std::int16_t>(c)), exact_truncated_product(c)) << "count " << c;
}
