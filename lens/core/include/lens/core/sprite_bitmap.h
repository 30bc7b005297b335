#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lens/core/color.h"

namespace lens {

/// A decoded picture: width, height and one ColorValue per pixel, row 0 at the top.
/// An empty picture is 0 x 0.
///
/// Rows are stored one after another with a few pixels of padding, so that a decoder writes
/// them in place and frames, which scan a sprite column by column, do not land every read of a
/// column in the same cache set, as rows of a power-of-two width would.
class SpriteBitmap {
public:
    SpriteBitmap() = default;
    /// A width x height picture of one colour, to be written row by row with Row().
    SpriteBitmap(std::int32_t width, std::int32_t height, ColorValue fill);
    /// Takes `pixels` row by row from the top; it must hold width * height values.
    SpriteBitmap(std::int32_t width, std::int32_t height, const std::vector<ColorValue>& pixels);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    /// The pixel in column x, row y. The caller keeps x and y inside the picture.
    ColorValue Pixel(std::int32_t x, std::int32_t y) const
    {
        return pixels_[static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x)];
    }

    /// Row y, Width() pixels from the left.
    ColorValue* Row(std::int32_t y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    const ColorValue* Row(std::int32_t y) const
    {
        return pixels_.data() + static_cast<std::size_t>(y) * stride_;
    }
    /// Distance between the starts of two rows, in pixels.
    std::size_t Stride() const { return stride_; }

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::size_t stride_ = 0;
    std::vector<ColorValue> pixels_;
};

/// `sprite` with its rows in the opposite order: the top row at the bottom.
SpriteBitmap FlippedRows(const SpriteBitmap& sprite);

}  // namespace lens
