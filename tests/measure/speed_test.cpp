// The speed of a motion count: 8.7 dots per mickey, truncated exactly as the product with the
// double nearest 8.7, in 32 bits.
#include <gtest/gtest.h>

#include <cmath>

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

TEST(Speed, TruncatesLikeTheExtendedPrecisionProductForEveryCount) {
    const long double factor = 8.7;  // the double nearest 8.7, widened exactly
    for (int c = -32768; c <= 32767; ++c) {
        const long double product = static_cast<long double>(c) * factor;
        ASSERT_EQ(Speed(static_cast<std::int16_t>(c)),
                  static_cast<std::int32_t>(std::trunc(product)))
            << "count " << c;
    }
}
