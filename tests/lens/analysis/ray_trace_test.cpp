#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "lens/analysis/model_frame.h"
#include "lens/analysis/ray_trace.h"
#include "lens/analysis/ray_traced_frame.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "ray_trace_reference.h"

namespace lens {
namespace {

using test_support::PlainRayTrace;

constexpr ColorValue Dark = 0x000000;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// A body whose every pixel has its own bright colour, except for a sprinkling of dark ones, so
/// that a pixel taken from the wrong place or drawn though dark shows.
SpriteBitmap Pattern(std::int32_t width, std::int32_t height)
{
    SpriteBitmap body(width, height, Dark);
    for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i) {
            const bool dark = (i * 7 + j * 3) % 11 == 0;
            body.Row(j)[i] = dark ? Dark : 0xC00000 | ((i & 0xFF) << 8) | (j & 0xFF);
        }
    }
    return body;
}

DrawingSurface BlackSurface(std::int32_t width, std::int32_t height)
{
    DrawingSurface surface(width, height);
    surface.SetBrushColor(Dark);
    surface.FillRect(0, 0, width, height);
    return surface;
}

/// Runs `check` once for every SIMD target this machine can run, then restores the normal choice.
template <typename Check>
void ForEachTarget(Check&& check)
{
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        check();
    }
    hwy::SetSupportedTargetsForTest(0);
}

TEST(RayTrace, MatchesThePlainDefinitionPixelForPixel)
{
    struct Case {
        const char* name;
        std::int32_t surfaceWidth, surfaceHeight;
        std::int32_t bodyWidth, bodyHeight;
        RayTraceView view;
    };
    const Case cases[] = {
        {"body behind the lens", 707, 467, 100, 100, {353, 233, PointMass{50}, -50, -50, 707, 467}},
        {"run start, fractional offset", 707, 467, 100, 100,
         {353, 233, PointMass{50}, -20, 47.86, 707, 467}},
        {"far from the lens", 707, 467, 100, 100,
         {353, 233, PointMass{50}, 150, -120.25, 707, 467}},
        {"image smaller than the surface", 707, 467, 100, 100,
         {150, 100, PointMass{50}, -50, -50, 301, 203}},
        {"surface smaller than the image", 251, 163, 100, 100,
         {200, 130, PointMass{50}, -60, -40, 707, 467}},
        {"centre off the surface", 300, 200, 100, 100,
         {-40, 250, PointMass{50}, 10, -70.5, 300, 200}},
        {"wide ring", 640, 480, 80, 60, {320, 240, PointMass{137.5}, -40.5, -30.25, 640, 480}},
        // Enough candidate pixels for the work to be split between threads.
        {"large body and frame", 1280, 720, 600, 400,
         {640, 360, PointMass{50}, -300, -200, 1280, 720}},
        {"wild offsets", 300, 200, 100, 100, {150, 100, PointMass{50}, -1e300, 1e15, 300, 200}},
        {"not a number", 300, 200, 100, 100, {150, 100, PointMass{50}, NaN, 0, 300, 200}},
        {"empty image", 300, 200, 100, 100, {150, 100, PointMass{50}, -50, -50, 0, 200}},
        {"empty body", 300, 200, 0, 0, {150, 100, PointMass{50}, -50, -50, 300, 200}},
        {"isothermal sphere, body behind", 707, 467, 100, 100,
         {353, 233, IsothermalSphere{50}, -50, -50, 707, 467}},
        {"isothermal sphere, wide and fractional", 640, 480, 80, 60,
         {320, 240, IsothermalSphere{91.25}, -10.5, 30.75, 640, 480}},
        // Equal masses 25 pixels either side of the centre: two pixels sit on the masses.
        {"binary, masses on pixels", 707, 467, 100, 100,
         {353, 233, BinaryLens{50, 1, 1, 0}, -50, -50, 707, 467}},
        {"binary, tilted planet", 707, 467, 100, 100,
         {353, 233, BinaryLens{60, 0.001, 1.2, 30}, -20, -47.5, 707, 467}},
        {"binary, wide, split between threads", 1280, 720, 600, 400,
         {640, 360, BinaryLens{50, 0.5, 2.5, 120}, -300, -200, 1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpriteBitmap body = Pattern(c.bodyWidth, c.bodyHeight);
        DrawingSurface expected = BlackSurface(c.surfaceWidth, c.surfaceHeight);
        const std::int64_t expectedLit = PlainRayTrace(body, c.view, expected);
        ForEachTarget([&] {
            DrawingSurface surface = BlackSurface(c.surfaceWidth, c.surfaceHeight);
            EXPECT_EQ(DrawRayTracedImages(body, c.view, surface), expectedLit);
            EXPECT_TRUE(std::equal(surface.Bits(),
                                   surface.Bits() + surface.Width() * surface.Height(),
                                   expected.Bits()));
            if (c.surfaceWidth >= c.view.ImageWidth && c.surfaceHeight >= c.view.ImageHeight) {
                EXPECT_EQ(CountRayTracedPixels(body, c.view), expectedLit);
            }
        });
    }
}

TEST(RayTrace, EachModelTracesItsOwnImages)
{
    // A bright square right behind the centre: the point mass and the isothermal sphere make
    // rings of different widths, the binary (masses 25 pixels either side) a shape of its own.
    const SpriteBitmap body(30, 30, 0xFFFFFF);
    const LensModel models[] = {PointMass{50}, IsothermalSphere{50}, BinaryLens{50, 1, 1, 0}};
    std::vector<DrawingSurface> frames;
    for (const LensModel& model : models) {
        const RayTraceView view{150, 150, model, -15, -15, 301, 301};
        DrawingSurface surface = BlackSurface(301, 301);
        EXPECT_GT(DrawRayTracedImages(body, view, surface), 1000);
        frames.push_back(std::move(surface));
    }
    for (std::size_t a = 0; a < frames.size(); ++a) {
        for (std::size_t b = a + 1; b < frames.size(); ++b) {
            EXPECT_FALSE(std::equal(frames[a].Bits(), frames[a].Bits() + 301 * 301,
                                    frames[b].Bits()))
                << a << " " << b;
        }
    }
    // On the axis through the centre, the point mass's image of the square's middle lies at
    // (0 + √(0 + 4R²)) / 2 = R; the sphere's at R; the binary's pixel at its mass sees nothing.
    EXPECT_EQ(frames[0].GetPixel(200, 150), 0xFFFFFF);
    EXPECT_EQ(frames[1].GetPixel(200, 150), 0xFFFFFF);
    const PlanePoint heavier = MassesOf(std::get<BinaryLens>(models[2]))[0].Position;
    EXPECT_EQ(frames[2].GetPixel(150 + static_cast<std::int32_t>(heavier.X), 150), Dark);
}

TEST(RayTrace, PixelsJustBeyondTheReachAreTraced)
{
    // R = 40.8 and the body's last column 0.1 past the centre, its middle row on the axis. The
    // pixel 41 right of the centre lies beyond both R of the centre (40.8) and R of the body
    // (40.9), yet sees β = 41 - R² / 41 = 0.399, which rounds to that last column: images reach
    // a little beyond R of their source pixels' centres, and the trace must look that far.
    const SpriteBitmap body(10, 11, 0xFFFFFF);
    const RayTraceView view{200, 100, PointMass{40.8}, 0.1 - 9, -5, 401, 201};
    ForEachTarget([&] {
        DrawingSurface surface = BlackSurface(401, 201);
        DrawingSurface expected = BlackSurface(401, 201);
        EXPECT_EQ(DrawRayTracedImages(body, view, surface), PlainRayTrace(body, view, expected));
        EXPECT_EQ(surface.GetPixel(241, 100), 0xFFFFFF);
        EXPECT_TRUE(std::equal(surface.Bits(), surface.Bits() + 401 * 201, expected.Bits()));
    });
}

TEST(RayTrace, ASourcePointAtAnExactHalfRoundsToTheEvenPixel)
{
    // On the axis through the centre β = θ - R²/θ exactly for these θ: 200 sees 187.5, 40 sees
    // -22.5. Rounding the shifted value differs from shifting the rounded one when the shift is
    // odd, and from rounding halves away from zero.
    struct Case {
        std::int32_t theta;
        double sweepOffset;
        std::int32_t column;
    };
    const Case cases[] = {
        {200, 181, 6},    // 6.5
        {200, 180, 8},    // 7.5
        {40, -31, 8},     // 8.5
        {40, -30, 8},     // 7.5
        {-200, -195, 8},  // 7.5
    };
    const SpriteBitmap body = Pattern(20, 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theta);
        SCOPED_TRACE(c.sweepOffset);
        const RayTraceView view{400, 50, PointMass{50}, c.sweepOffset, -5, 801, 101};
        ForEachTarget([&] {
            DrawingSurface surface = BlackSurface(801, 101);
            DrawRayTracedImages(body, view, surface);
            EXPECT_EQ(surface.GetPixel(400 + c.theta, 50), body.Pixel(c.column, 5));
        });
    }
}

TEST(RayTrace, ImagesAreFilledAndLitPixelsKeepTheirColour)
{
    // A bright square right behind the lens: its images form one ring around the centre with no
    // hole in it, unlike the mapped images, which leave gaps where they are magnified.
    const SpriteBitmap body(40, 40, 0xFFFFFF);
    const RayTraceView view{100, 100, PointMass{50}, -20, -20, 201, 201};
    DrawingSurface surface = BlackSurface(201, 201);
    const std::int64_t lit = DrawRayTracedImages(body, view, surface);
    std::int64_t white = 0;
    for (std::int32_t y = 0; y < 201; ++y) {
        for (std::int32_t x = 0; x < 201; ++x) {
            white += surface.GetPixel(x, y) == 0xFFFFFF ? 1 : 0;
        }
    }
    EXPECT_EQ(white, lit);
    // Every pixel on a circle just outside the ring sees a point within the square.
    for (int degree = 0; degree < 360; ++degree) {
        const double angle = degree * 3.14159265358979 / 180;
        const auto x = static_cast<std::int32_t>(std::lround(100 + 55 * std::cos(angle)));
        const auto y = static_cast<std::int32_t>(std::lround(100 - 55 * std::sin(angle)));
        EXPECT_EQ(surface.GetPixel(x, y), 0xFFFFFF) << degree;
    }
}

/// A run set up in the designed 707 x 467 image, with the body held still at `position` so that
/// several compositions draw the same frame.
RunState HeldRun(SpriteBitmap body, std::int32_t position, Extended verticalOffset)
{
    RunState state;
    state.BodyBitmap = std::move(body);
    state.LensBitmap = SpriteBitmap(41, 41, 0x0000FF);
    for (std::int32_t j = 12; j < 29; ++j) {
        std::fill_n(state.LensBitmap.Row(j) + 12, 17, 0xF0F0F0);
    }
    RunSetUp(state, 707, 467);
    state.MotionStep = 0;
    state.BodyPosition = position;
    state.VerticalOffset = verticalOffset;
    return state;
}

bool SameBits(const DrawingSurface& a, const DrawingSurface& b)
{
    return std::equal(a.Bits(), a.Bits() + a.Width() * a.Height(), b.Bits());
}

TEST(RayTracedFrame, ReplacesTheMappedImagesBetweenTheOriginalAndTheLens)
{
    for (const std::int32_t imageHeight : {467, 300}) {
        SCOPED_TRACE(imageHeight);
        RunState state = HeldRun(Pattern(100, 100), 280, -43.5L);
        DrawingSurface frame = BlackSurface(707, 467);
        const DisplayOptions all{
            .Lens = true, .Original = true, .Images = true, .Circle = true, .ReplaceImages = true};
        ComposeRayTracedFrame(state, frame, all, 707, imageHeight, PointMass{50});

        // Layer by layer: the disc and the unlensed body, the traced images over them, the lens
        // on top.
        RunState layered = HeldRun(Pattern(100, 100), 280, -43.5L);
        DrawingSurface expected = BlackSurface(707, 467);
        ComposeFrame(layered, expected, {.Original = true, .Circle = true}, 707, imageHeight);
        const DrawingSurface underImages = expected;
        const std::int64_t traced =
            DrawRayTracedImages(layered.BodyBitmap,
                                RayTraceViewOf(layered, PointMass{50}, 707, imageHeight), expected);
        const DrawingSurface underLens = expected;
        ComposeFrame(layered, expected, {.Lens = true}, 707, imageHeight);
        EXPECT_TRUE(SameBits(frame, expected));

        // Each layer shows: traced pixels cover the body and the disc, the lens covers them.
        EXPECT_GT(traced, 5000);
        EXPECT_FALSE(SameBits(underImages, underLens));
        EXPECT_FALSE(SameBits(underLens, expected));
        // No traced pixel lies below the image.
        for (std::int32_t y = imageHeight; y < 467; ++y) {
            for (std::int32_t x = 0; x < 707; ++x) {
                ASSERT_EQ(frame.GetPixel(x, y), underImages.GetPixel(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(RayTracedFrame, NeedsTheImagesOption)
{
    RunState state = HeldRun(Pattern(100, 100), 280, -50);
    DrawingSurface frame = BlackSurface(707, 467);
    ComposeRayTracedFrame(state, frame, {.Original = true, .ReplaceImages = true}, 707, 467,
                          IsothermalSphere{50});
    DrawingSurface expected = BlackSurface(707, 467);
    ComposeFrame(state, expected, {.Original = true}, 707, 467);
    EXPECT_TRUE(SameBits(frame, expected));
}

TEST(RayTracedFrame, TheDesignedCompositionAloneLeavesTheImagesOut)
{
    // Asked for ray-traced images with no lens model to trace them, the designed composition
    // draws what it draws without images; the traced images are the model's alone.
    const LensModel models[] = {PointMass{50}, BinaryLens{50, 0.3, 1.1, 40}};
    for (const LensModel& model : models) {
        RunState state = HeldRun(Pattern(100, 100), 280, -50);
        const DisplayOptions options{.Lens = true, .Images = true, .ReplaceImages = true};
        DrawingSurface plain = BlackSurface(707, 467);
        ComposeFrame(state, plain, options, 707, 467);
        DrawingSurface expected = BlackSurface(707, 467);
        ComposeFrame(state, expected, {.Lens = true}, 707, 467);
        EXPECT_TRUE(SameBits(plain, expected));

        DrawingSurface traced = BlackSurface(707, 467);
        ComposeRayTracedFrame(state, traced, options, 707, 467, model);
        DrawingSurface layered = BlackSurface(707, 467);
        DrawRayTracedImages(state.BodyBitmap, RayTraceViewOf(state, model, 707, 467), layered);
        ComposeFrame(state, layered, {.Lens = true}, 707, 467);
        EXPECT_TRUE(SameBits(traced, layered));
        EXPECT_FALSE(SameBits(traced, plain));
    }
}

TEST(RayTracedFrame, BoundsHoldEveryTracedPixel)
{
    struct Case {
        std::int32_t position;
        Extended verticalOffset;
        Extended ringRadius;
    };
    const Case cases[] = {
        {270, -50, 50},     {280, -43.5L, 50}, {100, 47.86L, 50}, {600, -283, 50},
        {-90, 10.25L, 50},  {707, -49.5L, 50}, {330, 183, 50},    {250, -60.5L, 80.5L},
        {300, -20.75L, 12}, {320, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        SCOPED_TRACE(static_cast<double>(c.verticalOffset));
        for (const bool bright : {true, false}) {
            RunState state = HeldRun(bright ? SpriteBitmap(100, 100, 0xFFFFFF) : Pattern(100, 100),
                                     c.position, c.verticalOffset);
            state.RingRadius = c.ringRadius;
            state.RingTerm = c.ringRadius * c.ringRadius * 4;
            DrawingSurface frame = BlackSurface(707, 467);
            const DisplayOptions options{.Images = true, .ReplaceImages = true};
            const double ringRadius = static_cast<double>(c.ringRadius);
            ComposeRayTracedFrame(state, frame, options, 707, 467, PointMass{ringRadius});
            const PixelRect bounds = FrameBounds(state, options, frame);
            std::int64_t lit = 0;
            std::int64_t outside = 0;
            for (std::int32_t y = 0; y < 467; ++y) {
                for (std::int32_t x = 0; x < 707; ++x) {
                    if (frame.GetPixel(x, y) != Dark) {
                        ++lit;
                        outside += x < bounds.Left || x >= bounds.Right || y < bounds.Top ||
                                   y >= bounds.Bottom;
                    }
                }
            }
            EXPECT_EQ(outside, 0);
            if (bright && c.position > 0 && c.position < 500) {
                EXPECT_GT(lit, 0);  // the case shows something to hold
            }
        }
    }
}

/// The pixels of `frame` that are not black and lie outside `bounds`.
std::int64_t LitOutside(const DrawingSurface& frame, const PixelRect& bounds)
{
    std::int64_t outside = 0;
    for (std::int32_t y = 0; y < frame.Height(); ++y) {
        for (std::int32_t x = 0; x < frame.Width(); ++x) {
            outside += frame.GetPixel(x, y) != Dark &&
                       (x < bounds.Left || x >= bounds.Right || y < bounds.Top ||
                        y >= bounds.Bottom);
        }
    }
    return outside;
}

TEST(RayTracedFrame, BoundsHoldEveryPixelOfEveryModel)
{
    // Wider reaches than the state's ring: a binary's core reaches past its ring by the far
    // mass's distance, and a ring wider than the state's leaves pixels beyond its rectangle.
    const LensModel models[] = {PointMass{90.5}, IsothermalSphere{70}, BinaryLens{50, 1, 1.6, 0},
                                BinaryLens{45, 0.05, 2.2, 135}};
    const std::int32_t positions[] = {200, 280, 320, 400};
    for (const LensModel& model : models) {
        for (const std::int32_t position : positions) {
            SCOPED_TRACE(position);
            RunState state = HeldRun(SpriteBitmap(60, 60, 0xFFFFFF), position, -30);
            const DisplayOptions options{.Images = true, .ReplaceImages = true};
            DrawingSurface frame = BlackSurface(707, 467);
            ComposeRayTracedFrame(state, frame, options, 707, 467, model);
            const PixelRect bounds = ModelFrameBounds(state, options, frame, model, nullptr);
            EXPECT_EQ(LitOutside(frame, bounds), 0);
        }
    }
    // The designed bounds would not hold the wider ring's images.
    RunState state = HeldRun(SpriteBitmap(60, 60, 0xFFFFFF), 280, -30);
    const DisplayOptions options{.Images = true, .ReplaceImages = true};
    DrawingSurface frame = BlackSurface(707, 467);
    ComposeRayTracedFrame(state, frame, options, 707, 467, PointMass{90.5});
    EXPECT_GT(LitOutside(frame, FrameBounds(state, options, frame)), 0);
}

TEST(RayTracedFrame, BoundsOfThePointMassOfTheRunAreTheDesignedOnes)
{
    struct Case {
        std::int32_t position;
        Extended verticalOffset;
        Extended ringRadius;
    };
    const Case cases[] = {{280, -43.5L, 50}, {-90, 10.25L, 50}, {250, -60.5L, 80.5L},
                          {300, -20.75L, 12}, {100000, 1e6L, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        RunState state = HeldRun(Pattern(70, 40), c.position, c.verticalOffset);
        state.RingRadius = c.ringRadius;
        state.SweepOffset = c.position - SweepShift;
        const DrawingSurface surface(707, 467);
        const PointMass lens{static_cast<double>(c.ringRadius)};
        for (int bits = 0; bits < 32; ++bits) {
            const DisplayOptions options{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0,
                                         (bits & 8) != 0, (bits & 16) != 0};
            const PixelRect designed = FrameBounds(state, options, surface);
            const PixelRect traced = ModelFrameBounds(state, options, surface, lens, nullptr);
            EXPECT_EQ(std::tie(designed.Left, designed.Top, designed.Right, designed.Bottom),
                      std::tie(traced.Left, traced.Top, traced.Right, traced.Bottom))
                << bits;
        }
    }
}

}  // namespace
}  // namespace lens
