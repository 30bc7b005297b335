/*
 * Checks that Round takes exact halves to the even neighbour, other values to the nearest integer,
 * and values beyond 32 bits to the nearer limit.
 */
#include <gtest/gtest.h>

#include "lens/core/extended.h"

namespace lens {
namespace {

TEST(Round, HalvesGoToTheEvenNeighbour)
{
    const std::pair<Extended, std::int32_t> cases[] = {
        {2.5L, 2},   {3.5L, 4},   {-2.5L, -2}, {-3.5L, -4}, {0.5L, 0},
        {2.4999L, 2}, {401.541L, 402}, {-0.6L, -1}, {1e30L, INT32_MAX}, {-1e30L, INT32_MIN},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(Round(value), expected) << static_cast<double>(value);
    }
}

}  // namespace
}  // namespace lens
