// Frames of any lens model: the point mass without curves is the designed
// frame, a run's ring radius follows the chosen R, and every pixel a frame
// writes lies within its bounds.

#include <gtest/gtest.h>

#include <cstdint>

#include "bitmap/bmp_loader.h"
#include "lens/analysis/caustics.h"
#include "lens/analysis/model_frame.h"
#include "lens/analysis/ray_traced_frame.h"
#include "lens/core/scroll_offset.h"

namespace lens {
namespace {

constexpr std::int32_t Width = 707;
constexpr std::int32_t Height = 467;
constexpr ColorValue Grey = 0x404040;  // no frame writes it

RunState ShippedRun(Extended ringRadius)
{
    RunState state;
    state.LensBitmap = bitmap::LoadBitmapFile(POINTLENS_ASSETS_DIR "/Lens.bmp");
    state.BodyBitmap = bitmap::LoadBitmapFile(POINTLENS_ASSETS_DIR "/Body.bmp");
    state.MotionStep = 1;
    std::int32_t position = 50;
    StartRun(state, Width, Height, position, ringRadius);
    state.VerticalOffset = -50;  // the body's centre row on the lens axis
    state.BodyPosition = 300;    // its centre near the lens
    return state;
}

DrawingSurface GreySurface()
{
    DrawingSurface surface(Width, Height);
    surface.SetBrushColor(Grey);
    surface.FillRect(0, 0, Width, Height);
    return surface;
}

TEST(ModelFrame, PointMassWithoutCurvesIsTheDesignedFrame)
{
    const DisplayOptions options{true, true, true, true, false};
    RunState designed = ShippedRun(RingRadiusPixels);
    RunState model = designed;
    DrawingSurface expected = GreySurface();
    DrawingSurface actual = GreySurface();
    ComposeFrame(designed, expected, options, Width, Height);
    ComposeModelFrame(model, actual, options, Width, Height, PointMass{50}, nullptr);
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < Height; ++y) {
        for (std::int32_t x = 0; x < Width; ++x) {
            differing += expected.GetPixel(x, y) != actual.GetPixel(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(ModelFrame, RunSetUpTakesTheChosenRingRadius)
{
    const RunState state = ShippedRun(70.5L);
    EXPECT_EQ(state.RingRadius, 70.5L);
    EXPECT_EQ(state.RingTerm, 4 * 70.5L * 70.5L);
    RunState changed = state;
    SetRingRadius(changed, 200);
    EXPECT_EQ(changed.RingTerm, 160000);
    EXPECT_EQ(changed.VerticalOffset, state.VerticalOffset);
}

TEST(ModelFrame, EveryWrittenPixelLiesWithinTheBounds)
{
    const LensModel models[] = {
        PointMass{35},
        BinaryLens{50, 0.001, 1.2, 0},
        BinaryLens{100, 1, 1, 30},
        BinaryLens{50, 0.5, 3, 200},
        IsothermalSphere{60},
    };
    for (const LensModel& model : models) {
        for (const bool traced : {false, true}) {
            for (const bool withCurves : {false, true}) {
                const DisplayOptions options{true, true, true, true, traced};
                RunState state = ShippedRun(RingRadiusOf(model));
                DrawingSurface surface = GreySurface();
                const LensCurves curves = CurvesOf(model);
                const LensCurves* shown = withCurves ? &curves : nullptr;
                ComposeModelFrame(state, surface, options, Width, Height, model, shown);
                const PixelRect bounds = ModelFrameBounds(state, options, surface, model, shown);
                std::int64_t written = 0;
                for (std::int32_t y = 0; y < Height; ++y) {
                    for (std::int32_t x = 0; x < Width; ++x) {
                        if (surface.GetPixel(x, y) == Grey) {
                            continue;
                        }
                        ++written;
                        ASSERT_TRUE(x >= bounds.Left && x < bounds.Right && y >= bounds.Top &&
                                    y < bounds.Bottom)
                            << model.index() << ' ' << traced << ' ' << x << ',' << y;
                    }
                }
                EXPECT_GT(written, 1000);
            }
        }
    }
}

}  // namespace
}  // namespace lens
