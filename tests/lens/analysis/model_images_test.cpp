/*
 * Checks that drawing a body through a lens model puts its images on the right pixels, by
 * comparing DrawModelImages with independent routes to the same picture. The point mass is held
 * against MapAndDrawImages, single pixels against the lens equation run forwards, and a binary
 * scan against a separate solve for each pixel. Each comparison starts from black surfaces, so
 * whatever is not black afterwards is an image. The last test covers input that must leave the
 * surface alone.
 */
#include "lens/analysis/model_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "lens/models/binary_lens.h"

namespace lens {
namespace {

using Pixel = std::pair<std::int32_t, std::int32_t>;

constexpr std::int32_t Width = 400;
constexpr std::int32_t Height = 300;
constexpr std::int32_t CenterX = 200;
constexpr std::int32_t CenterY = 150;

// LitPixels takes every pixel that is not Black for an image, so the whole surface has to be
// filled before anything is drawn on it.
DrawingSurface BlackSurface()
{
    DrawingSurface surface(Width, Height);
    surface.SetBrushColor(Black);
    surface.FillRect(0, 0, Width, Height);
    return surface;
}

// Keeps positions only and drops colours. Images that land on one pixel count once here, so the
// size can be smaller than the number of images placed.
std::set<Pixel> LitPixels(const DrawingSurface& surface)
{
    std::set<Pixel> lit;
    for (std::int32_t y = 0; y < surface.Height(); ++y) {
        for (std::int32_t x = 0; x < surface.Width(); ++x) {
            if (surface.GetPixel(x, y) != Black) {
                lit.emplace(x, y);
            }
        }
    }
    return lit;
}

/// A body with a few bright pixels in distinct colours and dark ones between.
SpriteBitmap SpeckledBody(std::int32_t width, std::int32_t height)
{
    SpriteBitmap body(width, height, 0x101010);
    for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i) {
            // Dark where i and j differ by a multiple of 5, which gives diagonal stripes. A 12 by
            // 9 body has 22 such pixels and so 86 bright ones.
            if ((i * 7 + j * 3) % 5 != 0) {
                // Column and row go into separate bytes, so colours stay distinct while both are
                // below 256, and a pixel drawn from the wrong part of the body shows up in a
                // colour comparison.
                body.Row(j)[i] = 0xC00000 + i * 256 + j;
            }
        }
    }
    return body;
}

TEST(ModelImages, PointMassLightsWhatTheDesignedMappingLights)
{
    const SpriteBitmap body = SpeckledBody(12, 9);
    struct Case {
        double sweep, vertical, r;
    };
    // The fractions keep every source off the lens centre, where a point mass has a ring for an
    // image instead of two points. The first body still straddles the centre.
    const Case cases[] = {{-6.3, -4.7, 50}, {20.1, 3.2, 50}, {-80.3, -30.6, 50}, {-2.2, -60.1, 17}};
    for (const Case& c : cases) {
        // The designed mapping, one bright pixel at a time, in the designed scan order.
        RunState state;
        // Has to come before the assignments below, which replace the lens and centre for this
        // case.
        RunSetUp(state, Width, Height);
        state.RingRadius = c.r;
        // This is 4R², 10000 for R = 50, and must change together with RingRadius. With it a
        // source at distance u has images at (u ± √(u² + 4R²)) / 2: u = 75 gives 100 and -25.
        state.RingTerm = state.RingRadius * state.RingRadius * 4;
        state.CenterX = CenterX;
        state.CenterY = CenterY;
        DrawingSurface designed = BlackSurface();
        // Columns outside, rows inside: where images overlap the last one drawn stays, so another
        // order could change the colours compared at the end.
        for (std::int32_t i = 0; i < body.Width(); ++i) {
            for (std::int32_t j = 0; j < body.Height(); ++j) {
                if (IsBright(body.Pixel(i, j))) {
                    state.SourceX = i + static_cast<Extended>(c.sweep);
                    state.SourceY = j + static_cast<Extended>(c.vertical);
                    state.PixelColor = body.Pixel(i, j);
                    MapAndDrawImages(state, designed);
                }
            }
        }
        DrawingSurface model = BlackSurface();
        const std::int64_t placed =
            DrawModelImages(body, c.sweep, c.vertical, CenterX, CenterY, PointMass{c.r}, model);
        // Two images for each of the 86 bright pixels. Images are counted, not distinct pixels, so
        // overlaps do not lower the number.
        EXPECT_EQ(placed, 2 * 86);
        ASSERT_FALSE(LitPixels(model).empty());
        EXPECT_EQ(LitPixels(model), LitPixels(designed)) << c.sweep << " " << c.vertical;
        // Later images overwrite earlier ones in the same order, so the colours agree too.
        EXPECT_TRUE(std::equal(model.Bits(), model.Bits() + Width * Height, designed.Bits()));
    }
}

TEST(ModelImages, EveryImageOfASinglePixelMapsBackToIt)
{
    // With a single pixel at (0, 0) the sweep and vertical offsets are themselves the source
    // position.
    SpriteBitmap dot(1, 1, White);
    struct Case {
        LensModel model;
        PlanePoint source;
        std::size_t images;
    };
    // A binary has 5 images inside its caustic and 3 outside. The isothermal sphere has 2 while
    // the source is nearer than its radius, as at 22.7 of 50, and 1 beyond it, as at 71.1.
    const Case cases[] = {
        {BinaryLens{50, 1, 1, 0}, {0.3, 0.2}, 5},       {BinaryLens{50, 1, 1, 0}, {40.3, -20.2}, 3},
        {BinaryLens{60, 0.2, 0.7, 30}, {3.1, -1.4}, 5}, {IsothermalSphere{50}, {20.4, 9.9}, 2},
        {IsothermalSphere{50}, {70.4, -9.9}, 1},        {PointMass{50}, {7.7, 3.3}, 2},
    };
    for (const Case& c : cases) {
        DrawingSurface surface = BlackSurface();
        const std::int64_t placed =
            DrawModelImages(dot, c.source.X, c.source.Y, CenterX, CenterY, c.model, surface);
        const std::set<Pixel> lit = LitPixels(surface);
        EXPECT_EQ(placed, static_cast<std::int64_t>(c.images));
        // Equal sizes mean that no two images share a pixel; a case where they did would fail here
        // although the drawing was right.
        ASSERT_EQ(lit.size(), c.images);
        // Each lit pixel holds an image: a point within half a pixel of it that the lens maps
        // onto the source.
        const LensImages images = ImagesOf(c.model, c.source);
        for (const auto& [x, y] : lit) {
            bool found = false;
            for (std::int32_t k = 0; k < images.Count; ++k) {
                const PlanePoint theta = images.Items[static_cast<std::size_t>(k)].Position;
                // Going forwards from image to source needs no solver, so a wrong root cannot
                // confirm itself.
                const PlanePoint back = SourceOf(c.model, theta);
                found = found || (std::fabs(CenterX + theta.X - x) <= 0.5 &&
                                  std::fabs(CenterY - theta.Y - y) <= 0.5 &&
                                  std::hypot(back.X - c.source.X, back.Y - c.source.Y) < 1e-5);
            }
            EXPECT_TRUE(found) << x << " " << y;
        }
    }
}

TEST(ModelImages, BinaryScanWithWarmStartsMatchesColdSolves)
{
    // A body across the caustic of a close binary, so the scan goes in and out of it.
    const SpriteBitmap body = SpeckledBody(40, 30);
    const BinaryLens lens{50, 0.3, 0.8, 20};
    const double sweep = -20.5;
    const double vertical = -14.7;
    DrawingSurface warm = BlackSurface();
    const std::int64_t placed =
        DrawModelImages(body, sweep, vertical, CenterX, CenterY, lens, warm);
    DrawingSurface cold = BlackSurface();
    std::int64_t expected = 0;
    // Counts the sources with five images. Without any, the scan would never have entered the
    // caustic and the comparison would prove little.
    std::int32_t fives = 0;
    for (std::int32_t i = 0; i < body.Width(); ++i) {
        for (std::int32_t j = 0; j < body.Height(); ++j) {
            if (!IsBright(body.Pixel(i, j))) {
                continue;
            }
            // Solved from the lens and this source alone, with nothing carried over from the
            // neighbouring pixel.
            const LensImages images = BinaryImages(lens, {i + sweep, j + vertical});
            fives += images.Count == 5;
            expected += images.Count;
            for (std::int32_t k = 0; k < images.Count; ++k) {
                const PlanePoint theta = images.Items[static_cast<std::size_t>(k)].Position;
                // Rounds to the nearest pixel, as a cast alone would cut towards zero: 200.7 has
                // to become 201. The two sets compared below match only if both sides round alike.
                cold.SetPixel(static_cast<std::int32_t>(std::nearbyint(CenterX + theta.X)),
                              static_cast<std::int32_t>(std::nearbyint(CenterY - theta.Y)),
                              body.Pixel(i, j));
            }
        }
    }
    EXPECT_GT(fives, 0);
    EXPECT_EQ(placed, expected);
    EXPECT_EQ(LitPixels(warm), LitPixels(cold));
}

TEST(ModelImages, NothingToDrawDrawsNothing)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    const SpriteBitmap body = SpeckledBody(5, 5);
    const SpriteBitmap dark(5, 5, 0x202020);
    struct Case {
        const SpriteBitmap* body;
        double sweep;
        LensModel model;
    };
    // In turn: no bright pixel, a sweep that is not a number for two models, a binary with mass
    // ratio 0, and a NaN radius with a huge sweep. Converting a NaN or an out-of-range position to
    // an integer is undefined in C++, so such images must be dropped before that step.
    const Case cases[] = {{&dark, 0.5, PointMass{50}},
                          {&body, NaN, BinaryLens{50, 1, 1, 0}},
                          {&body, NaN, PointMass{50}},
                          {&body, 0.5, BinaryLens{50, 0, 1, 0}},
                          {&body, 1e300, IsothermalSphere{NaN}}};
    for (const Case& c : cases) {
        DrawingSurface surface = BlackSurface();
        // The count is checked as well as the surface, since images placed off the surface would
        // leave it black too.
        EXPECT_EQ(DrawModelImages(*c.body, c.sweep, 0.5, CenterX, CenterY, c.model, surface), 0);
        EXPECT_TRUE(LitPixels(surface).empty());
    }
}

}  // namespace
}  // namespace lens
