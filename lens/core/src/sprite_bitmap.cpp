#include "lens/core/sprite_bitmap.h"

#include <algorithm>
#include <stdexcept>

namespace lens {

namespace {

/// Row length in pixels: the width rounded up to a whole cache line (16 pixels), plus one more
/// line when that would make rows a multiple of 4 KiB apart.
std::size_t PaddedStride(std::int32_t width)
{
    std::size_t stride = (static_cast<std::size_t>(width) + 15) / 16 * 16;
    if (stride % 1024 == 0) {
        stride += 16;
    }
    return stride;
}

}  // namespace

SpriteBitmap::SpriteBitmap(std::int32_t width, std::int32_t height, ColorValue fill)
{
    if (width < 0 || height < 0) {
        throw std::invalid_argument("SpriteBitmap: negative size");
    }
    if (width == 0 || height == 0) {
        return;
    }
    width_ = width;
    height_ = height;
    stride_ = PaddedStride(width);
    pixels_.assign(stride_ * static_cast<std::size_t>(height), fill);
}

SpriteBitmap::SpriteBitmap(std::int32_t width, std::int32_t height,
                           const std::vector<ColorValue>& pixels)
    : SpriteBitmap(width, height, 0)
{
    if (pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        throw std::invalid_argument("SpriteBitmap: pixel count does not match the size");
    }
    for (std::int32_t y = 0; y < height_; ++y) {
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width_, width_, Row(y));
    }
}

SpriteBitmap FlippedRows(const SpriteBitmap& sprite)
{
    SpriteBitmap flipped(sprite.Width(), sprite.Height(), 0);
    for (std::int32_t y = 0; y < sprite.Height(); ++y) {
        std::copy_n(sprite.Row(sprite.Height() - 1 - y), sprite.Width(), flipped.Row(y));
    }
    return flipped;
}

}  // namespace lens
