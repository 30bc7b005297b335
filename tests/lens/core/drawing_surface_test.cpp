/*
 * Checks the drawing surface through its pixels: how colours are stored, how drawing is clipped,
 * which edges a fill covers, how the brush changes state and what shape an ellipse has. Most tests
 * draw with a known brush, then read single pixels and count a colour over the whole surface, so
 * that stray writes show as well as missing ones.
 */
#include <gtest/gtest.h>

#include "lens/core/drawing_surface.h"

namespace lens {
namespace {

int CountColour(const DrawingSurface& surface, ColorValue colour)
{
    int n = 0;
    for (std::int32_t y = 0; y < surface.Height(); ++y) {
        for (std::int32_t x = 0; x < surface.Width(); ++x) {
            n += surface.GetPixel(x, y) == colour ? 1 : 0;
        }
    }
    return n;
}

TEST(DrawingSurface, StartsWhiteAndStoresPixelsAsXrgbWords)
{
    DrawingSurface surface(3, 2);
    EXPECT_EQ(CountColour(surface, 0xFFFFFF), 6);
    surface.SetPixel(1, 1, 0x00332211);  // blue 0x33, green 0x22, red 0x11
    EXPECT_EQ(surface.GetPixel(1, 1), 0x00332211);
    // The colour value has red in its low byte, the stored word has blue there and 0xFF on top.
    // Rows follow one another without padding, so (1, 1) is word 4 and a line is 3 * 4 = 12 bytes.
    EXPECT_EQ(surface.Bits()[1 * 3 + 1], 0xFF112233U);
    EXPECT_EQ(surface.BytesPerLine(), 12);
}

TEST(DrawingSurface, IgnoresWritesOutside)
{
    DrawingSurface surface(4, 3);
    surface.SetBrushColor(0);
    surface.FillRect(0, 0, 4, 3);
    // One step past each edge, then extremes at which computing y * width + x in 32 bits could
    // overflow.
    const std::pair<std::int32_t, std::int32_t> outside[] = {
        {-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 1}, {1, INT32_MAX}};
    for (const auto& [x, y] : outside) {
        surface.SetPixel(x, y, 0xFFFFFF);
        // -1 cannot be mistaken for a 24-bit colour.
        EXPECT_EQ(surface.GetPixel(x, y), -1);
    }
    EXPECT_EQ(CountColour(surface, 0), 12);

    surface.SetBrushColor(0xFF);
    // The width, 2^32 - 1, does not fit in 32 signed bits; the fill must still cover exactly the
    // 12 pixels.
    surface.FillRect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_EQ(CountColour(surface, 0xFF), 12);
    surface.Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);

    DrawingSurface empty(0, 0);
    empty.SetPixel(0, 0, 1);
    empty.FillRect(0, 0, 10, 10);
    empty.Ellipse(0, 0, 10, 10);
    EXPECT_EQ(empty.GetPixel(0, 0), -1);
}

TEST(DrawingSurface, FillIncludesLeftAndTopEdgesOnly)
{
    DrawingSurface surface(6, 6);
    surface.SetBrushColor(0x123456);
    surface.FillRect(1, 2, 4, 5);
    for (std::int32_t y = 0; y < 6; ++y) {
        for (std::int32_t x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 5;
            EXPECT_EQ(surface.GetPixel(x, y), inside ? 0x123456 : 0xFFFFFF) << x << "," << y;
        }
    }
    // The brush is unchanged, so any pixel filled outside the first square would raise the count
    // above 3 * 3 = 9.
    surface.FillRect(4, 4, 2, 2);  // inverted: nothing
    EXPECT_EQ(CountColour(surface, 0x123456), 9);
}

TEST(DrawingSurface, BrushStyleClearFillsNothingUntilAColourIsSet)
{
    DrawingSurface surface(2, 2);
    surface.SetBrushColor(0);
    surface.SetBrushStyle(BrushKind::Clear);
    surface.FillRect(0, 0, 2, 2);
    EXPECT_EQ(CountColour(surface, 0xFFFFFF), 4);
    // Setting even the same colour again makes the brush solid.
    surface.SetBrushColor(0);
    EXPECT_EQ(surface.BrushStyle(), BrushKind::Solid);
    surface.FillRect(0, 0, 2, 2);
    EXPECT_EQ(CountColour(surface, 0), 4);
}

TEST(DrawingSurface, EllipseIsAFilledDiscWithABlackOutlineInsideItsBox)
{
    DrawingSurface surface(120, 120);
    surface.SetBrushColor(0x0000FF);
    surface.Ellipse(10, 10, 110, 110);

    // Nothing outside the box [10, 110).
    for (std::int32_t i = 0; i < 120; ++i) {
        // 9 and 110 are the nearest rows and columns outside the box.
        for (std::int32_t edge : {9, 110}) {
            EXPECT_EQ(surface.GetPixel(i, edge), 0xFFFFFF);
            EXPECT_EQ(surface.GetPixel(edge, i), 0xFFFFFF);
        }
    }
    // Centre filled; the extremes of both axes are outline; the box corners are untouched.
    EXPECT_EQ(surface.GetPixel(60, 60), 0x0000FF);
    EXPECT_EQ(surface.GetPixel(10, 60), 0);
    EXPECT_EQ(surface.GetPixel(109, 60), 0);
    EXPECT_EQ(surface.GetPixel(60, 10), 0);
    EXPECT_EQ(surface.GetPixel(60, 109), 0);
    EXPECT_EQ(surface.GetPixel(11, 60), 0x0000FF);
    EXPECT_EQ(surface.GetPixel(10, 10), 0xFFFFFF);
    // Area of a disc of diameter 100, within a few percent; the outline is about its perimeter.
    const int red = CountColour(surface, 0x0000FF);
    const int black = CountColour(surface, 0);
    // 7854 is π * 50², outline included.
    EXPECT_NEAR(red + black, 7854, 150);
    EXPECT_NEAR(black, 4 * 100 * 0.83, 60);
    // Every row of the disc is one unbroken run: outline, fill, outline.
    for (std::int32_t y = 10; y < 110; ++y) {
        int changes = 0;
        for (std::int32_t x = 1; x < 120; ++x) {
            // Counts steps between white and not white. Column 0 is white, so one unbroken run
            // gives two steps and a gap within it would give four.
            changes += (surface.GetPixel(x, y) == 0xFFFFFF) != (surface.GetPixel(x - 1, y) == 0xFFFFFF);
        }
        EXPECT_EQ(changes, 2) << "row " << y;
    }
}

}  // namespace
}  // namespace lens
