#include <gtest/gtest.h>

#include <map>

#include "lens/core/frame.h"

namespace lens {
namespace {

// Written out here rather than taken from the core, so that a wrong colour there shows.
constexpr ColorValue White = 0xFFFFFF;
constexpr ColorValue Black = 0;
constexpr ColorValue Red = 0x0000FF;

SpriteBitmap Sprite(std::int32_t width, std::int32_t height, ColorValue fill)
{
    return SpriteBitmap(width, height, fill);
}

/// The designed scene: a 707 x 467 black surface, set up and ready for its first frame.
struct Scene {
    RunState state;
    DrawingSurface surface{707, 467};
    DisplayOptions options;
    std::int32_t imageWidth = 707;  ///< the image control's width, which the surface keeps

    explicit Scene(SpriteBitmap body, SpriteBitmap lens = {})
    {
        state.BodyBitmap = std::move(body);
        state.LensBitmap = std::move(lens);
        state.MotionStep = 1;
        RunSetUp(state, 707, 467);
        surface.SetBrushColor(Black);
        ClearFrame(surface, 707, 467);
    }
    void Compose() { ComposeFrame(state, surface, options, imageWidth, 467); }
    std::map<ColorValue, int> Histogram() const
    {
        std::map<ColorValue, int> counts;
        for (std::int32_t y = 0; y < surface.Height(); ++y) {
            for (std::int32_t x = 0; x < surface.Width(); ++x) {
                ++counts[surface.GetPixel(x, y)];
            }
        }
        return counts;
    }
    int Lit() const { return surface.Width() * surface.Height() - Histogram()[Black]; }
};

TEST(Frame, BrightnessIsASignedComparisonWithTheThreshold)
{
    const std::pair<ColorValue, bool> cases[] = {
        {0xA00000, false}, {0xA00001, true}, {0xA00100, true}, {0xFFFFFF, true},
        {0xFF0000, true},  {0x0000FF, false}, {0x00FF00, false}, {0x00FFFF, false},
        {0x000000, false}, {0x9FFFFF, false}, {static_cast<ColorValue>(0xFF000000), false},
    };
    for (const auto& [color, bright] : cases) {
        EXPECT_EQ(IsBright(color), bright) << std::hex << color;
        // The same rule decides what a frame draws.
        Scene scene(Sprite(1, 1, color));
        scene.options.Original = true;
        scene.state.BodyPosition = 319;  // column 0 at lens-plane x 0 after the advance
        scene.Compose();
        EXPECT_EQ(scene.surface.GetPixel(353, 183), bright ? color : Black) << std::hex << color;
    }
}

TEST(Frame, APictureHasABrightPixelOnlyWhenOneWouldBeDrawn)
{
    EXPECT_FALSE(HasBrightPixel(SpriteBitmap{}));
    EXPECT_FALSE(HasBrightPixel(Sprite(40, 30, Red)));
    EXPECT_FALSE(HasBrightPixel(Sprite(3, 3, 0xA00000)));
    // One bright pixel in the last row's last column is found, whatever the padding of rows.
    for (const std::int32_t width : {1, 16, 17, 1024}) {
        SpriteBitmap sprite = Sprite(width, 5, Black);
        sprite.Row(4)[width - 1] = White;
        EXPECT_TRUE(HasBrightPixel(sprite)) << width;
    }
}

TEST(Frame, FlippedRowsPutTheTopRowAtTheBottom)
{
    const SpriteBitmap sprite(2, 3, {1, 2, 3, 4, 5, 6});
    const SpriteBitmap flipped = FlippedRows(sprite);
    ASSERT_EQ(flipped.Width(), 2);
    ASSERT_EQ(flipped.Height(), 3);
    const ColorValue expected[3][2] = {{5, 6}, {3, 4}, {1, 2}};
    for (std::int32_t y = 0; y < 3; ++y) {
        for (std::int32_t x = 0; x < 2; ++x) {
            EXPECT_EQ(flipped.Pixel(x, y), expected[y][x]) << x << ',' << y;
        }
    }
    EXPECT_TRUE(FlippedRows(SpriteBitmap{}).Empty());
}

TEST(Frame, BodyPixelLiesAtItsLensPlanePosition)
{
    // Pixel (0, 0) at lens-plane (-320, 50) after the first advance to BodyPosition 0.
    Scene scene(Sprite(1, 1, White));
    scene.options.Original = true;
    scene.state.BodyPosition = -1;
    scene.Compose();
    EXPECT_EQ(scene.state.BodyPosition, 0);
    EXPECT_EQ(scene.state.SweepOffset, -320.0L);
    EXPECT_EQ(scene.surface.GetPixel(353 - 320, 233 - 50), White);
    EXPECT_EQ(scene.Lit(), 1);
}

TEST(Frame, RowsFurtherDownThePictureLieHigher)
{
    std::vector<ColorValue> column = {White, Black, 0xFF0000};
    Scene scene(SpriteBitmap(1, 3, column));
    scene.options.Original = true;
    scene.state.BodyPosition = 319;
    scene.Compose();
    EXPECT_EQ(scene.surface.GetPixel(353, 233 - 50), White);
    EXPECT_EQ(scene.surface.GetPixel(353, 233 - 52), 0xFF0000);
}

TEST(Frame, WrapsForwardAndBackwardBeforeDrawing)
{
    struct Case {
        std::int32_t step, before, after;
        std::int32_t imageWidth = 707;
    };
    const Case cases[] = {
        {1, 0, 1}, {1, 706, 707}, {1, 707, -100}, {-1, 0, 707}, {-1, 1, 0}, {-1, 708, 707},
        // Only a forward sweep wraps past the right edge: a backward one beyond it moves on.
        {-1, 710, 709},
        // The edges are the image control's, which can be narrower than the surface.
        {1, 500, -100, 500}, {1, 499, 500, 500}, {-1, 0, 500, 500},
    };
    for (const Case& c : cases) {
        Scene scene(Sprite(100, 100, White));
        scene.imageWidth = c.imageWidth;
        scene.state.MotionStep = c.step;
        scene.state.BodyPosition = c.before;
        scene.Compose();
        EXPECT_EQ(scene.state.BodyPosition, c.after)
            << c.step << " from " << c.before << " in " << c.imageWidth;
        EXPECT_EQ(scene.state.SweepOffset, c.after - 320.0L);
    }
    // The sweep: 1, 2, ..., 707, then back to -100 on the frame that reaches 708.
    Scene scene(Sprite(100, 100, White));
    for (int frame = 1; frame <= 707; ++frame) {
        scene.Compose();
        ASSERT_EQ(scene.state.BodyPosition, frame);
    }
    scene.Compose();
    EXPECT_EQ(scene.state.BodyPosition, -100);
}

TEST(Frame, LayersDiscThenBodyThenCentreDotThenLens)
{
    // A 3 x 3 lens sprite whose middle is bright and whose corners are not.
    std::vector<ColorValue> lensPixels(9, Black);
    lensPixels[4] = 0xFF8080;
    SpriteBitmap lens(3, 3, lensPixels);
    // One bright body pixel at lens-plane (30, 40).
    Scene scene(Sprite(1, 1, 0xFFFF00), std::move(lens));
    scene.options = {true, true, true, true};
    scene.state.BodyPosition = 349;
    scene.state.VerticalOffset = 40;
    scene.Compose();

    EXPECT_EQ(scene.surface.GetPixel(353, 233), 0xFF8080);  // bright lens pixel covers the dot
    EXPECT_EQ(scene.surface.GetPixel(383, 193), 0xFFFF00);  // unlensed
    EXPECT_EQ(scene.surface.GetPixel(402, 168), 0xFFFF00);  // outer image, over nothing
    EXPECT_EQ(scene.surface.GetPixel(334, 258), 0xFFFF00);  // inner image, over the red disc
    EXPECT_EQ(scene.surface.GetPixel(352, 233), Red);       // dark lens pixels are not drawn
    EXPECT_EQ(scene.surface.GetPixel(303, 233), Black);     // the disc's outline
    EXPECT_EQ(scene.surface.GetPixel(302, 233), Black);     // outside the disc
    EXPECT_EQ(scene.surface.BrushColor(), Black);
    EXPECT_EQ(scene.surface.BrushStyle(), BrushKind::Solid);
}

TEST(Frame, LensSpriteIsDrawnUnmirroredFromItsOrigin)
{
    // A 5 x 3 lens, neither square nor symmetric: bright pixels at (0, 0), (4, 0) and (3, 2).
    std::vector<ColorValue> lensPixels(15, Black);
    lensPixels[0] = 0xF00001;
    lensPixels[4] = 0xF00002;
    lensPixels[2 * 5 + 3] = 0xF00003;
    Scene scene(SpriteBitmap{}, SpriteBitmap(5, 3, lensPixels));
    scene.options.Lens = true;
    scene.Compose();
    // Set-up put column 0 at 353 - 5 / 2 and row 0 at 233 - 3 / 2.
    ASSERT_EQ(scene.state.LensLeft, 351);
    ASSERT_EQ(scene.state.LensTop, 232);
    EXPECT_EQ(scene.surface.GetPixel(351, 232), 0xF00001);
    EXPECT_EQ(scene.surface.GetPixel(355, 232), 0xF00002);
    EXPECT_EQ(scene.surface.GetPixel(354, 234), 0xF00003);
    EXPECT_EQ(scene.surface.GetPixel(353, 233), White);  // the centre dot, under a dark pixel
    EXPECT_EQ(scene.Lit(), 4);
}

TEST(Frame, CentreDotIsDrawnEvenWithoutABrightLensPixel)
{
    Scene scene(SpriteBitmap{}, Sprite(41, 41, Black));
    scene.options.Lens = true;
    scene.Compose();
    EXPECT_EQ(scene.surface.GetPixel(353, 233), White);
    EXPECT_EQ(scene.Lit(), 1);
}

TEST(Frame, EachOptionDrawsOnlyItsPart)
{
    struct Case {
        DisplayOptions options;
        int lit;
    };
    // A 2 x 1 white body at lens-plane (30, 40) and (31, 40); a 41 x 41 white lens.
    const Case cases[] = {
        {{false, false, false, false}, 0},
        {{false, true, false, false}, 2},
        {{false, false, true, false}, 4},
        {{true, false, false, false}, 41 * 41},
    };
    for (const Case& c : cases) {
        Scene scene(Sprite(2, 1, White), Sprite(41, 41, White));
        scene.options = c.options;
        scene.state.BodyPosition = 349;
        scene.state.VerticalOffset = 40;
        scene.Compose();
        EXPECT_EQ(scene.Lit(), c.lit);
    }
    Scene disc(Sprite(2, 1, White));
    disc.options.Circle = true;
    disc.Compose();
    const auto counts = disc.Histogram();
    EXPECT_NEAR(counts.at(Red), 7854 - 330, 200);
}

TEST(Frame, ABodyPixelAtTheLensCentreIsDrawnButHasNoImages)
{
    Scene scene(Sprite(1, 1, White));
    scene.options.Original = true;
    scene.options.Images = true;
    scene.state.BodyPosition = 319;
    scene.state.VerticalOffset = 0;
    scene.Compose();
    EXPECT_EQ(scene.surface.GetPixel(353, 233), White);
    EXPECT_EQ(scene.Lit(), 1);
}

TEST(Frame, WorkingValuesAreTheLastBrightBodyPixelsWhateverIsDrawn)
{
    // A 3 x 2 body scanned column by column: its last bright pixel is (1, 0), although (0, 1)
    // comes later row by row. It lies at lens-plane (1, 50).
    const std::vector<ColorValue> body = {Black, 0xF0000B, Black, 0xF0000A, Black, Black};
    struct Case {
        DisplayOptions options;
        std::int32_t screenX, screenY;  // 0 when nothing is written
        Extended distanceSquared;       // 0 unless the images are mapped
    };
    const Case cases[] = {
        {{false, false, false, false}, 0, 0, 0},
        {{false, true, false, false}, 354, 183, 0},
        {{false, false, true, false}, 352, 264, 2501},  // the inner image
        {{false, true, true, false}, 352, 264, 2501},
    };
    for (const Case& c : cases) {
        Scene scene(SpriteBitmap(3, 2, body));
        scene.options = c.options;
        scene.state.BodyPosition = 319;
        scene.Compose();
        EXPECT_EQ(scene.state.PixelColor, 0xF0000B);
        EXPECT_EQ(scene.state.SourceX, 1.0L);
        EXPECT_EQ(scene.state.SourceY, 50.0L);
        EXPECT_EQ(scene.state.ScreenX, c.screenX);
        EXPECT_EQ(scene.state.ScreenY, c.screenY);
        EXPECT_EQ(scene.state.DistanceSquared, c.distanceSquared);
        EXPECT_EQ(scene.state.PixelCol, 3);
        EXPECT_EQ(scene.state.PixelRow, 2);
    }
}

TEST(Frame, EmptyOrOversizedSpritesAndWildPositionsStayInside)
{
    // An empty body and lens draw nothing but the centre dot.
    Scene empty{SpriteBitmap(), SpriteBitmap()};
    empty.options = {true, true, true, false};
    empty.Compose();
    EXPECT_EQ(empty.Lit(), 1);

    // A body far larger than the surface is clipped; wild offsets and positions draw nothing
    // outside and never fault.
    const std::pair<std::int32_t, Extended> wild[] = {
        {INT32_MIN, 50}, {INT32_MAX - 1, 50}, {-2000000000, -1e30L}, {0, 1e4000L}, {300, -1e4000L},
    };
    for (const auto& [position, offset] : wild) {
        Scene scene(Sprite(900, 600, White), Sprite(2000, 3, White));
        scene.options = {true, true, true, true};
        scene.state.MotionStep = -1;
        scene.state.BodyPosition = position;
        scene.state.VerticalOffset = offset;
        scene.Compose();
        EXPECT_EQ(scene.surface.Width(), 707);
    }
    Scene big(Sprite(900, 600, White));
    big.options.Original = true;
    big.state.BodyPosition = -1;
    big.state.VerticalOffset = -300;
    big.Compose();
    EXPECT_GT(big.Lit(), 300 * 400);
}

TEST(Frame, BoundsHoldEveryPixelTheFrameDrew)
{
    struct Case {
        DisplayOptions options;
        std::int32_t position;
        Extended offset;
        bool small;  // a scene near the lens, whose bounds are a small part of the surface
    };
    const Case cases[] = {
        {{true, true, true, true}, 300, -50, true},  // the body right behind the lens
        {{false, false, true, false}, 330, -50, true},
        {{false, false, true, false}, 100, 47.86L, false},
        {{false, true, false, false}, 600, 183, false},
        {{true, false, false, false}, 0, 0, true},
        {{false, false, true, false}, 900, -283, false},  // wraps to the left edge
        {{false, false, true, false}, -50, 1e6L, false},
        {{false, false, false, false}, 300, -50, true},
    };
    for (const Case& c : cases) {
        Scene scene(Sprite(100, 100, White), Sprite(41, 41, White));
        scene.options = c.options;
        scene.state.BodyPosition = c.position - 1;
        scene.state.VerticalOffset = c.offset;
        scene.Compose();
        const PixelRect bounds = FrameBounds(scene.state, scene.options, scene.surface);
        int outside = 0;
        for (std::int32_t y = 0; y < scene.surface.Height(); ++y) {
            for (std::int32_t x = 0; x < scene.surface.Width(); ++x) {
                const bool in = x >= bounds.Left && x < bounds.Right && y >= bounds.Top &&
                                y < bounds.Bottom;
                outside += !in && scene.surface.GetPixel(x, y) != Black ? 1 : 0;
            }
        }
        EXPECT_EQ(outside, 0) << c.position << " " << static_cast<double>(c.offset);
        // Tight enough to be worth having: far less than the whole surface for a small scene.
        const std::int64_t area = static_cast<std::int64_t>(bounds.Right - bounds.Left) *
                                  (bounds.Bottom - bounds.Top);
        if (c.small) {
            EXPECT_LT(area, 707 * 467 / 4) << c.position;
        }
        EXPECT_EQ(bounds.Empty(), scene.Lit() == 0 && !c.options.Circle && !c.options.Images &&
                                      !c.options.Lens);
    }
}

TEST(Frame, ClearingTheDrawnBoundsMatchesAFullClear)
{
    Scene scene(Sprite(100, 100, White), Sprite(41, 41, White));
    scene.options = {true, true, true, true};
    scene.state.VerticalOffset = -50;
    scene.state.BodyPosition = 240;
    for (int frame = 0; frame < 40; ++frame) {
        scene.Compose();
        const PixelRect drawn = FrameBounds(scene.state, scene.options, scene.surface);
        // A full clear leaves the whole image black; so must the clear of just the bounds.
        ClearFrame(scene.surface, 707, 467, drawn);
        ASSERT_EQ(scene.Lit(), 0) << frame;
    }
}

TEST(Frame, ClearUsesTheImageSizeNotTheSurfaceSize)
{
    DrawingSurface surface(10, 10);
    surface.SetBrushColor(Black);
    ClearFrame(surface, 4, 20);
    EXPECT_EQ(surface.GetPixel(3, 9), Black);
    EXPECT_EQ(surface.GetPixel(4, 0), White);
}

}  // namespace
}  // namespace lens
