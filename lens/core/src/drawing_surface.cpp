/*
 * Stores a frame's pixels in one row-major array and draws filled rectangles and outlined ellipses
 * into it. Both shapes first cut their row range to the surface, then cut columns row by row in
 * 64-bit arithmetic, so a shape reaching far outside costs no extra rows and writes nothing there.
 * An ellipse takes each row's extent from EllipseRow, fills it, then draws the black border over
 * the fill.
 */
#include "lens/core/drawing_surface.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "lens/core/pixel_rect.h"

namespace lens {

namespace {

/// The columns of an ellipse's row, for the ellipse with centre (cx, cy) and radii (rx, ry),
/// measured at pixel centres.
PixelSpan EllipseRow(std::int64_t y, double cx, double cy, double rx, double ry)
{
    // Needs ry above 0, which Ellipse ensures by rejecting empty boxes. For a box from 0 to 4 both
    // ways, centre and radius are 2: row 0 gives dy = -0.75 and half about 1.32, so columns [1,
    // 3), while row 1 gives [0, 4).
    const double dy = (static_cast<double>(y) + 0.5 - cy) / ry;
    const double rest = 1.0 - dy * dy;
    // Rows beyond the ellipse have no real root. Their empty span holds no x, which turns the
    // whole of an adjoining ellipse row into border.
    if (rest < 0.0) {
        return {};
    }
    const double half = rx * std::sqrt(rest);
    // Pixel x is inside when |x + 0.5 - cx| <= half.
    const auto left = static_cast<std::int64_t>(std::ceil(cx - half - 0.5));
    const auto right = static_cast<std::int64_t>(std::floor(cx + half - 0.5)) + 1;
    return {left, right};
}

}  // namespace

DrawingSurface::DrawingSurface(std::int32_t width, std::int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0))
{
    // A surface with no area is stored as 0 x 0, negative sizes included, so Contains rejects
    // every pixel.
    if (width_ == 0 || height_ == 0) {
        width_ = 0;
        height_ = 0;
    }
    bits_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_),
                 ToWord(White));
}

ColorValue DrawingSurface::GetPixel(std::int32_t x, std::int32_t y) const
{
    if (!Contains(x, y)) {
        // No stored pixel reads back as -1, since unpacking yields at most 0xFFFFFF.
        return -1;
    }
    const std::uint32_t w = bits_[Index(x, y)];
    return static_cast<ColorValue>(((w & 0xFFU) << 16) | (w & 0xFF00U) | ((w >> 16) & 0xFFU));
}

void DrawingSurface::SetBrushColor(ColorValue colour)
{
    brushColour_ = colour;
    brushStyle_ = BrushKind::Solid;
}

void DrawingSurface::FillSpan(std::int64_t y, std::int64_t left, std::int64_t right,
                              std::uint32_t word)
{
    if (y < 0 || y >= height_) {
        return;
    }
    // Without this cut, std::fill would run on into the neighbouring rows' pixels.
    left = std::max<std::int64_t>(left, 0);
    right = std::min<std::int64_t>(right, width_);
    if (left >= right) {
        return;
    }
    auto* row = bits_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    std::fill(row + left, row + right, word);
}

void DrawingSurface::FillRect(std::int32_t left, std::int32_t top, std::int32_t right,
                              std::int32_t bottom)
{
    if (brushStyle_ == BrushKind::Clear) {
        return;
    }
    const std::uint32_t word = ToWord(brushColour_);
    const std::int64_t from = std::max<std::int64_t>(top, 0);
    const std::int64_t to = std::min<std::int64_t>(bottom, height_);
    for (std::int64_t y = from; y < to; ++y) {
        FillSpan(y, left, right, word);
    }
}

void DrawingSurface::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    if (x2 == x1 || y2 == y1) {
        return;
    }
    const double cx = (static_cast<double>(x1) + static_cast<double>(x2)) / 2.0;
    const double cy = (static_cast<double>(y1) + static_cast<double>(y2)) / 2.0;
    const double rx = (static_cast<double>(x2) - static_cast<double>(x1)) / 2.0;
    const double ry = (static_cast<double>(y2) - static_cast<double>(y1)) / 2.0;
    const std::uint32_t fill = ToWord(brushColour_);
    const std::uint32_t pen = ToWord(Black);

    const std::int64_t from = std::max<std::int64_t>(y1, 0);
    const std::int64_t to = std::min<std::int64_t>(y2, height_);
    for (std::int64_t y = from; y < to; ++y) {
        const PixelSpan row = EllipseRow(y, cx, cy, rx, ry);
        if (row.Empty()) {
            continue;
        }
        if (brushStyle_ == BrushKind::Solid) {
            FillSpan(y, row.Left, row.Right, fill);
        }
        // The outline is every pixel of the ellipse with a horizontal or vertical neighbour
        // outside it, which gives a closed, one-pixel-wide border.
        const PixelSpan above = EllipseRow(y - 1, cx, cy, rx, ry);
        const PixelSpan below = EllipseRow(y + 1, cx, cy, rx, ry);
        // The loop is cut to the surface but the edge tests use the uncut span, so an ellipse
        // crossing the surface's side gets no border along the cut.
        const std::int64_t left = std::max<std::int64_t>(row.Left, 0);
        const std::int64_t right = std::min<std::int64_t>(row.Right, width_);
        for (std::int64_t x = left; x < right; ++x) {
            if (x == row.Left || x == row.Right - 1 || !above.Has(x) || !below.Has(x)) {
                bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                      static_cast<std::size_t>(x)] = pen;
            }
        }
    }
}

}  // namespace lens
