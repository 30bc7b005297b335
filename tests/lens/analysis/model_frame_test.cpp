// Frames of any lens model: the point mass keeps the designed frame under its
// curves, a run maps through the chosen R, and every pixel a frame writes lies
// within its bounds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bitmap/bmp_loader.h"
#include "lens/analysis/caustics.h"
#include "lens/analysis/map_colors.h"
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

TEST(ModelFrame, PointMassWithCurvesKeepsTheDesignedFrameUnderThem)
{
    // With curves the point mass takes the general path (the pass, the curves, the model's lens
    // drawing), not the designed composition's: off the curves its pixels must still be the
    // designed frame's.
    const DisplayOptions options{true, true, true, true, false};
    RunState designed = ShippedRun(RingRadiusPixels);
    RunState model = designed;
    DrawingSurface expected = GreySurface();
    DrawingSurface actual = GreySurface();
    ComposeFrame(designed, expected, options, Width, Height);
    const LensCurves curves = CurvesOf(PointMass{50});
    ComposeModelFrame(model, actual, options, Width, Height, PointMass{50}, &curves);
    std::int64_t onCurves = 0;
    std::int64_t differing = 0;
    for (std::int32_t y = 0; y < Height; ++y) {
        for (std::int32_t x = 0; x < Width; ++x) {
            const ColorValue got = actual.GetPixel(x, y);
            if (got == CriticalCurveColour || got == CausticColour) {
                ++onCurves;
                continue;
            }
            differing += expected.GetPixel(x, y) != got ? 1 : 0;
        }
    }
    EXPECT_GT(onCurves, 100);
    EXPECT_EQ(differing, 0);
}

struct Lab {
    double l, a, b;
};

/// CIELAB (D65) of an sRGB colour given as 0xRRGGBB.
Lab LabOf(std::uint32_t rgb)
{
    const auto linear = [](std::uint32_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(rgb >> 16 & 0xFF);
    const double g = linear(rgb >> 8 & 0xFF);
    const double b = linear(rgb & 0xFF);
    const auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116; };
    const double x = f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const double y = f(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const double z = f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    return {116 * y - 16, 500 * (x - y), 200 * (y - z)};
}

/// The CIE 1976 colour difference of two 0xRRGGBB colours: about 2 is just noticeable.
double ColourDifference(std::uint32_t first, std::uint32_t second)
{
    const Lab p = LabOf(first);
    const Lab q = LabOf(second);
    return std::hypot(p.l - q.l, p.a - q.a, p.b - q.b);
}

/// A surface colour (0x00BBGGRR) as 0xRRGGBB.
std::uint32_t RgbOf(ColorValue colour)
{
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

TEST(ModelFrame, CurvesStandApartFromEverythingTheyAreDrawnOver)
{
    // 1-pixel lines over the black field, the red ring disc and any colour of the map: each must
    // stay far from all of them (a yellow caustic came within 59 of the map's pale top), and the
    // two curves from each other.
    std::vector<std::uint32_t> grounds(MapColorTable.begin(), MapColorTable.end());
    grounds.push_back(RgbOf(Black));
    grounds.push_back(RgbOf(Red));
    const struct {
        const char* name;
        ColorValue colour;
        double least;
    } curves[] = {{"caustic", CausticColour, 90}, {"critical curve", CriticalCurveColour, 50}};
    for (const auto& curve : curves) {
        SCOPED_TRACE(curve.name);
        double nearest = 1e9;
        for (const std::uint32_t ground : grounds) {
            nearest = std::min(nearest, ColourDifference(RgbOf(curve.colour), ground));
        }
        EXPECT_GE(nearest, curve.least);
    }
    EXPECT_GE(ColourDifference(RgbOf(CausticColour), RgbOf(CriticalCurveColour)), 60);
}

TEST(ModelFrame, RunSetUpMapsThroughTheChosenRingRadius)
{
    // A source point on the axis, 100 pixels out, has its images where the point mass of the
    // chosen R puts them (θ± = (u ± √(u² + 4R²)) / 2, both well away from a half pixel).
    struct Case {
        Extended ringRadius;
        std::int32_t outer;
        std::int32_t inner;
    };
    const Case cases[] = {{70.5L, 136, -36}, {200, 256, -156}};
    const RunState started = ShippedRun(70.5L);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.ringRadius));
        RunState state = started;
        SetRingRadius(state, c.ringRadius);
        EXPECT_EQ(state.VerticalOffset, started.VerticalOffset);
        state.SourceX = 100;
        state.SourceY = 0;
        state.PixelColor = White;
        DrawingSurface surface = GreySurface();
        MapAndDrawImages(state, surface);
        std::int32_t lit = 0;
        for (std::int32_t x = 0; x < Width; ++x) {
            if (surface.GetPixel(x, state.CenterY) == White) {
                ++lit;
                EXPECT_TRUE(x == state.CenterX + c.outer || x == state.CenterX + c.inner) << x;
            }
        }
        EXPECT_EQ(lit, 2);
    }
}

/// Counts the pixels the frame wrote (not grey), failing at the first outside `bounds`.
std::int64_t ExpectWrittenWithin(const DrawingSurface& surface, const PixelRect& bounds)
{
    std::int64_t written = 0;
    for (std::int32_t y = 0; y < Height; ++y) {
        for (std::int32_t x = 0; x < Width; ++x) {
            if (surface.GetPixel(x, y) == Grey) {
                continue;
            }
            ++written;
            if (x < bounds.Left || x >= bounds.Right || y < bounds.Top || y >= bounds.Bottom) {
                ADD_FAILURE() << "written outside the bounds at " << x << ',' << y;
                return written;
            }
        }
    }
    return written;
}

TEST(ModelFrame, AnUprightBinaryHasItsPictureBelowAndItsMarkAbove)
{
    // At 90 degrees the lighter mass lies straight up (y up, so on a smaller surface row): with
    // q = 0.25 and s = 1.5, m1 sits 15 px below the centre and m2 60 px above it. Only the lens
    // is shown, so its mark is the topmost thing drawn.
    const LensModel model = BinaryLens{50, 0.25, 1.5, 90};
    const DisplayOptions options{true, false, false, false, false};
    RunState state = ShippedRun(RingRadiusOf(model));
    DrawingSurface surface = GreySurface();
    ComposeModelFrame(state, surface, options, Width, Height, model, nullptr);

    for (std::int32_t dy = -2; dy <= 2; ++dy) {
        for (std::int32_t dx = -2; dx <= 2; ++dx) {
            if (dx * dx + dy * dy <= 4) {
                EXPECT_EQ(surface.GetPixel(state.CenterX + dx, state.CenterY - 60 + dy), White)
                    << dx << ',' << dy;
            }
        }
    }
    EXPECT_EQ(surface.GetPixel(state.CenterX, state.CenterY + 60), Grey);
    const SpriteBitmap& lens = state.LensBitmap;
    std::int64_t bright = 0;
    std::int64_t placed = 0;
    for (std::int32_t j = 0; j < lens.Height(); ++j) {
        for (std::int32_t i = 0; i < lens.Width(); ++i) {
            if (IsBright(lens.Pixel(i, j))) {
                ++bright;
                placed += surface.GetPixel(state.LensLeft + i, state.LensTop + 15 + j) ==
                          lens.Pixel(i, j);
            }
        }
    }
    ASSERT_GT(bright, 0);
    EXPECT_GE(placed, bright - 1);  // the centre dot may cover one

    const PixelRect bounds = ModelFrameBounds(state, options, surface, model, nullptr);
    EXPECT_GT(ExpectWrittenWithin(surface, bounds), bright);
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
                SCOPED_TRACE(testing::Message() << model.index() << ' ' << traced);
                EXPECT_GT(ExpectWrittenWithin(surface, bounds), 1000);
            }
        }
    }
}

}  // namespace
}  // namespace lens
