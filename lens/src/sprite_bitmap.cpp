/*
 * Takes pixels row by row, holds them column by column, and turns them back into rows on request,
 * so pixel (x, y) is held at x * height + y.
 */
#include "lens/sprite_bitmap.h"

#include <algorithm>
#include <stdexcept>

namespace lens {

SpriteBitmap::SpriteBitmap(std::int32_t width, std::int32_t height, std::vector<ColorValue> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels))
{
    // Signs are tested first, because a negative side cast to size_t would wrap to a huge number.
    if (width < 0 || height < 0 ||
        pixels_.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("SpriteBitmap: pixel count does not match the size");
    }
    // A 0 × 5 size passes the check with no pixels; zeroing both sides gives every empty bitmap
    // the same size.
    if (width == 0 || height == 0) {
        width_ = 0;
        height_ = 0;
        pixels_.clear();
        return;
    }
    std::vector<ColorValue> columns(pixels_.size());
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Transposed in tiles so that both sides stay in cache for large pictures.
    constexpr std::size_t Tile = 64;
    for (std::size_t y0 = 0; y0 < h; y0 += Tile) {
        // The last tile is cut short: height 100 gives rows 0–63, then 64–99.
        const std::size_t y1 = std::min(y0 + Tile, h);
        for (std::size_t x0 = 0; x0 < w; x0 += Tile) {
            const std::size_t x1 = std::min(x0 + Tile, w);
            for (std::size_t x = x0; x < x1; ++x) {
                for (std::size_t y = y0; y < y1; ++y) {
                    // At 3 × 2, pixel (1, 0) moves from index 1 to 2.
                    columns[x * h + y] = pixels_[y * w + x];
                }
            }
        }
    }
    pixels_ = std::move(columns);
}

std::vector<ColorValue> SpriteBitmap::Pixels() const
{
    // Builds a new vector, leaving the held columns unchanged.
    std::vector<ColorValue> rows(pixels_.size());
    const auto w = static_cast<std::size_t>(width_);
    const auto h = static_cast<std::size_t>(height_);
    for (std::size_t x = 0; x < w; ++x) {
        for (std::size_t y = 0; y < h; ++y) {
            rows[y * w + x] = pixels_[x * h + y];
        }
    }
    return rows;
}

}  // namespace lens
