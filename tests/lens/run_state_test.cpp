/*
 * Checks RunSetUp from two sides: the centre and lens corner it works out from the image and lens
 * sizes, and what a repeated call resets or keeps. The lens bitmap goes into the state before the
 * call, because the corner depends on its size.
 */
#include <gtest/gtest.h>

#include "lens/run_state.h"

namespace lens {
namespace {

TEST(RunSetUp, CentresTheLensInTheImage)
{
    struct Case {
        std::int32_t imageWidth, imageHeight, lensWidth, lensHeight;
        std::int32_t centerX, centerY, lensLeft, lensTop;
    };
    // Halves are truncated separately, then subtracted: 708 / 2 - 41 / 2 = 354 - 20 = 334, where
    // (708 - 41) / 2 would give 333. A lens larger than the image gets a negative corner.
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
    // Flipped to -1 so that a set-up forcing the step back to 1 would fail below.
    state.MotionStep = -state.MotionStep;
    state.Running = true;

    RunSetUp(state, 707, 467);

    EXPECT_EQ(state.BodyPosition, 0);
    EXPECT_EQ(state.VerticalOffset, 50.0L);
    EXPECT_EQ(state.MotionStep, -1);
    EXPECT_TRUE(state.Running);
}

}  // namespace
}  // namespace lens
