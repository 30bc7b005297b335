#include <gtest/gtest.h>

#include "lens/core/run_state.h"

namespace lens {
namespace {

TEST(RunSetUp, CentresTheLensInTheImage)
{
    struct Case {
        std::int32_t imageWidth, imageHeight, lensWidth, lensHeight;
        std::int32_t centerX, centerY, lensLeft, lensTop;
    };
    const Case cases[] = {
        {707, 467, 41, 41, 353, 233, 333, 213},
        {708, 468, 41, 41, 354, 234, 334, 214},
        {707, 467, 0, 0, 353, 233, 353, 233},
        {1, 1, 3, 2, 0, 0, -1, -1},
        {707, 467, 41, 11, 353, 233, 333, 228},  // a wide lens: each side halves on its own axis
    };
    for (const Case& c : cases) {
        RunState state;
        state.LensBitmap = SpriteBitmap(c.lensWidth, c.lensHeight, 0);
        RunSetUp(state, c.imageWidth, c.imageHeight);
        EXPECT_EQ(state.CenterX, c.centerX) << c.imageWidth;
        EXPECT_EQ(state.CenterY, c.centerY) << c.imageHeight;
        EXPECT_EQ(state.LensLeft, c.lensLeft) << c.imageWidth;
        EXPECT_EQ(state.LensTop, c.lensTop) << c.imageHeight;
        EXPECT_EQ(state.RingRadius, 50.0L);
        EXPECT_EQ(state.RingTerm, 10000.0L);
    }
}

TEST(RunSetUp, ASecondSetUpResetsTheRunButKeepsTheDirection)
{
    RunState state;
    state.MotionStep = 1;
    RunSetUp(state, 707, 467);
    state.BodyPosition = 123;
    state.VerticalOffset = -12.5L;
    state.MotionStep = -state.MotionStep;
    state.Running = true;

    RunSetUp(state, 707, 467);

    EXPECT_EQ(state.BodyPosition, 0);
    EXPECT_EQ(state.VerticalOffset, 50.0L);
    EXPECT_EQ(state.MotionStep, -1);
    EXPECT_TRUE(state.Running);
}

TEST(PlaceBodyCentreAt, PutsTheCentrePixelUnderThePoint)
{
    // The centre pixel of a side of n pixels is n / 2: for an even side, the later of the two
    // middle ones.
    struct Case {
        std::int32_t bodyWidth, bodyHeight, x, y, bodyPosition;
        Extended verticalOffset;
    };
    const Case cases[] = {
        {4, 6, 353, 233, 318, -3},  // even sides, on the lens centre
        {9, 7, 353, 233, 316, -3},  // odd sides
        {2, 2, 0, 0, -34, 232},
        {1, 1, 700, 460, 667, -227},
    };
    for (const Case& c : cases) {
        RunState state;
        state.BodyBitmap = SpriteBitmap(c.bodyWidth, c.bodyHeight, 0);
        RunSetUp(state, 707, 467);
        PlaceBodyCentreAt(state, c.x, c.y);
        EXPECT_EQ(state.BodyPosition, c.bodyPosition) << c.bodyWidth << " at " << c.x;
        EXPECT_EQ(state.VerticalOffset, c.verticalOffset) << c.bodyHeight << " at " << c.y;
        // Where the frame draws the body's centre pixel: column BodyPosition - 320 + w / 2 of
        // the lens plane, row -(VerticalOffset + h / 2), both from the lens centre.
        EXPECT_EQ(state.BodyPosition - SweepShift + c.bodyWidth / 2 + state.CenterX, c.x);
        EXPECT_EQ(state.CenterY - state.VerticalOffset - c.bodyHeight / 2, c.y);
    }
}

}  // namespace
}  // namespace lens
