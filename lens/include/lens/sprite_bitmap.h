#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace lens {

/// A colour as 0x00BBGGRR: red in the low byte, blue in bits 16 to 23. Compared as signed.
using ColorValue = std::int32_t;

/// A decoded picture: width, height and one ColorValue per pixel, row 0 at the top.
/// An empty picture is 0 x 0. Pixels are stored column by column, the order in which frames
/// scan sprites: a row-by-row layout would make every read of a wide picture's column touch a
/// new cache line at the same cache set.
class SpriteBitmap {
public:
    SpriteBitmap() = default;
    /// Takes `pixels` row by row from the top; it must hold width * height values.
    SpriteBitmap(std::int32_t width, std::int32_t height, std::vector<ColorValue> pixels);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    /// The pixel in column x, row y. The caller keeps x and y inside the picture.
    ColorValue Pixel(std::int32_t x, std::int32_t y) const
    {
        return pixels_[static_cast<std::size_t>(x) * static_cast<std::size_t>(height_) +
                       static_cast<std::size_t>(y)];
    }

    /// Column x, `Height()` values from the top row down.
    const ColorValue* Column(std::int32_t x) const
    {
        return pixels_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(height_);
    }

    /// A copy of the pixels row by row from the top, as the constructor takes them.
    std::vector<ColorValue> Pixels() const;

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<ColorValue> pixels_;
};

}  // namespace lens
