#include <gtest/gtest.h>

#include <cmath>

#include "lens/core/frame.h"

namespace lens {
namespace {

/// A set-up world: the designed 707 x 467 image and a black surface of that size.
struct World {
    RunState state;
    DrawingSurface surface{707, 467};
    World()
    {
        RunSetUp(state, 707, 467);
        surface.SetBrushColor(0);
        surface.FillRect(0, 0, 707, 467);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> Map(Extended x, Extended y)
    {
        state.SourceX = x;
        state.SourceY = y;
        state.PixelColor = 0xFFFFFF;
        MapAndDrawImages(state, surface);
        std::vector<std::pair<std::int32_t, std::int32_t>> lit;
        for (std::int32_t py = 0; py < surface.Height(); ++py) {
            for (std::int32_t px = 0; px < surface.Width(); ++px) {
                if (surface.GetPixel(px, py) != 0) {
                    lit.emplace_back(px, py);
                }
            }
        }
        return lit;
    }
};

TEST(LensMapping, DrawsBothImagesOfAPoint)
{
    struct Case {
        Extended x, y;
        std::int32_t outerX, outerY, innerX, innerY;
    };
    const Case cases[] = {
        {30, 40, 402, 168, 334, 258},   {100, 0, 474, 233, 332, 233},
        {0, 50, 353, 152, 353, 264},    {1, 0, 404, 233, 303, 233},
        {200, 0, 565, 233, 341, 233},   {-30, -40, 304, 298, 372, 208},
    };
    for (const Case& c : cases) {
        World world;
        const auto lit = world.Map(c.x, c.y);
        ASSERT_EQ(lit.size(), 2U) << static_cast<double>(c.x) << "," << static_cast<double>(c.y);
        EXPECT_EQ(world.surface.GetPixel(c.outerX, c.outerY), 0xFFFFFF);
        EXPECT_EQ(world.surface.GetPixel(c.innerX, c.innerY), 0xFFFFFF);
        // The record's working values are left as the inner image's, the second write.
        EXPECT_EQ(world.state.ScreenX, c.innerX);
        EXPECT_EQ(world.state.ScreenY, c.innerY);
    }
}

TEST(LensMapping, ImageFactorsFollowTheLensEquation)
{
    World world;
    world.Map(30, 40);
    // Inner factor 1 - (sqrt(5) + 1) / 2.
    EXPECT_NEAR(static_cast<double>(world.state.ImageFactor), -0.6180339887, 1e-9);
    EXPECT_EQ(world.state.DistanceSquared, 2500.0L);

    // For any point, the distances of the two images multiply to R^2 = 2500.
    for (const auto& [x, y] : {std::pair{1.0L, 0.0L}, {30.0L, 40.0L}, {-250.0L, 17.0L}, {3.0L, -0.5L}}) {
        World w;
        w.Map(x, y);
        const Extended inner = -w.state.ImageFactor;
        const Extended outer = 1 + inner;
        const Extended r = std::sqrt(x * x + y * y);
        EXPECT_NEAR(static_cast<double>(outer * r * inner * r), 2500.0, 1e-9);
        EXPECT_GE(outer * r, 50.0L);
        EXPECT_LE(inner * r, 50.0L);
    }
}

TEST(LensMapping, TheLensCentreHasNoImage)
{
    World world;
    EXPECT_TRUE(world.Map(0, 0).empty());
}

TEST(LensMapping, ImagesOffTheSurfaceAreNotDrawn)
{
    World world;
    // Outer image far off to the left; the inner one, 0.49995 pixels from the centre, rounds
    // onto the centre pixel.
    const auto lit = world.Map(-5000, 0);
    ASSERT_EQ(lit.size(), 1U);
    EXPECT_EQ(lit[0], (std::pair<std::int32_t, std::int32_t>{353, 233}));
    World far;
    EXPECT_EQ(far.Map(0, 1e300L).size(), 1U);
}

}  // namespace
}  // namespace lens
