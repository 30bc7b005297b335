/*
 * Checks the colour scale of magnification maps from the bottom up: the lightness of the table,
 * the choice of an entry for a magnification, the top derived from a map's values, and the
 * painting of a map onto a surface. Lightness works out L* independently of the code under test,
 * so colours are judged by how bright they look and not by their place in the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "lens/analysis/map_colors.h"

namespace lens {
namespace {

/// CIELAB lightness L* of an sRGB colour 0x..RRGGBB.
double Lightness(std::uint32_t color)
{
    // Undoes the sRGB transfer curve first, because the luminance weights below hold for linear
    // light and not for the stored bytes.
    const auto linear = [](std::uint32_t byte) {
        const double c = byte / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double y = 0.2126729 * linear((color >> 16) & 0xFF) +
                     0.7151522 * linear((color >> 8) & 0xFF) + 0.0721750 * linear(color & 0xFF);
    return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389.0 / 27;
}

TEST(MapColors, LightnessRisesEvenlyAlongTheTable)
{
    for (std::size_t i = 0; i < MapColorTable.size(); ++i) {
        SCOPED_TRACE(i);
        // L* runs from 2 at entry 0 to 97 at entry 255, about 0.37 an entry.
        EXPECT_NEAR(Lightness(MapColorTable[i]), 2 + 95.0 * i / 255, 0.6);
        EXPECT_EQ(MapColorTable[i] >> 24, 0U);
    }
}

TEST(MapColors, NothingLensedIsNearlyBlackAndTheTopIsTheBrightest)
{
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    const float top = 50;
    // No logarithm above zero exists for these, NaN included, so they must share the first entry.
    for (const float unlensed : {1.0F, 0.5F, 0.0F, -3.0F, std::nanf(""), -Infinity}) {
        SCOPED_TRACE(unlensed);
        EXPECT_EQ(MapColor(unlensed, top), 0xFF000000U | MapColorTable.front());
        EXPECT_LT(Lightness(MapColor(unlensed, top)), 3);
    }
    for (const float bright : {50.0F, 51.0F, 1e30F, Infinity}) {
        EXPECT_EQ(MapColor(bright, top), 0xFF000000U | MapColorTable.back());
    }
}

TEST(MapColors, ScaleIsLogarithmicInMagnification)
{
    struct Case {
        float magnification, top;
        double position;
    };
    // The position is log(magnification) / log(top) held within 0 and 1: 10 of 1000 gives 1/3,
    // while 100 of 10 would give 2 and is cut to 1.
    const Case cases[] = {
        {10, 100, 0.5}, {2, 4, 0.5}, {10, 1000, 1.0 / 3}, {1.5, 1.5 * 1.5 * 1.5 * 1.5, 0.25},
        {100, 10, 1},   {1, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(MapScalePosition(c.magnification, c.top), c.position, 1e-6)
            << c.magnification << " of " << c.top;
    }
    // Equal ratios of magnification take equal steps of lightness.
    const double step = Lightness(MapColor(4, 64)) - Lightness(MapColor(2, 64));
    EXPECT_NEAR(Lightness(MapColor(16, 64)) - Lightness(MapColor(8, 64)), step, 0.7);
    // Each doubling is a sixth of the way to 64, so about 95 / 6 = 15.8 in L*; this bound keeps
    // two flat steps from passing as equal.
    EXPECT_GT(step, 10);
}

TEST(MapColors, TopOfAMapIgnoresItsFewBrightestPixels)
{
    MagnificationMap map;
    map.Area = {100, 20, 0, 0};
    map.Values.assign(2000, 1.0F);
    for (int i = 0; i < 100; ++i) {
        map.Values[static_cast<std::size_t>(i * 20)] = 1 + i * 0.1F;  // up to 10.9
    }
    map.Values[7] = 5000;
    map.Values[8] = std::numeric_limits<float>::infinity();
    // Of 1999 finite values the two brightest, 5000 and 10.9, are left above the top.
    EXPECT_FLOAT_EQ(MapTopOf(map), 1 + 98 * 0.1F);
    map.Values.assign(2000, 1.0F);
    // A flat map and an empty one both get 2: a top of 1 would make log(top), the divisor of the
    // scale, zero.
    EXPECT_EQ(MapTopOf(map), 2.0F);
    map.Values.clear();
    EXPECT_EQ(MapTopOf(map), 2.0F);
}

TEST(MapColors, PaintsTheMapWhereBothReachAndNothingElse)
{
    MagnificationMap map;
    map.Area = {6, 3, 0, 0};
    for (int i = 0; i < 18; ++i) {
        map.Values.push_back(1 + static_cast<float>(i));
    }
    // Two columns narrower and two rows taller than the map, so one call has to clip the map and
    // leave rows 3 and 4 white.
    DrawingSurface surface(4, 5);
    PaintMap(map, 20, surface);
    for (std::int32_t y = 0; y < 5; ++y) {
        for (std::int32_t x = 0; x < 4; ++x) {
            const std::uint32_t word = surface.Bits()[y * 4 + x];
            EXPECT_EQ(word, y < 3 ? MapColor(map.At(x, y), 20) : 0xFFFFFFFFU) << x << ", " << y;
        }
    }
    // Area still claims 6 by 3 here, so painting by Area alone would read values that are gone.
    map.Values.clear();
    map.Cancelled = true;
    DrawingSurface untouched(4, 5);
    PaintMap(map, 20, untouched);
    EXPECT_EQ(untouched.Bits()[0], 0xFFFFFFFFU);
}

}  // namespace
}  // namespace lens
