#pragma once

#include <cstdint>
#include <vector>

#include "lens/core/color.h"

namespace lens {

/// How a fill uses the brush: solid fills with its colour, clear fills nothing.
enum class BrushKind { Solid, Clear };

/// A fixed-size bitmap that frames are drawn on. Its size is set at creation and never changes;
/// every write outside it is ignored. Pixels are kept as 32-bit 0xFFRRGGBB words, row by row from
/// the top, which a toolkit can show directly without converting each frame.
class DrawingSurface {
public:
    /// A new surface is white, as a freshly created screen bitmap is before anything paints it.
    DrawingSurface(std::int32_t width, std::int32_t height);

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }

    void SetPixel(std::int32_t x, std::int32_t y, ColorValue colour)
    {
        if (Contains(x, y)) {
            bits_[Index(x, y)] = ToWord(colour);
        }
    }

    /// The colour at (x, y), or -1 (no colour) outside the surface.
    ColorValue GetPixel(std::int32_t x, std::int32_t y) const;

    /// Setting a colour also makes a clear brush solid.
    void SetBrushColor(ColorValue colour);
    void SetBrushStyle(BrushKind style) { brushStyle_ = style; }
    ColorValue BrushColor() const { return brushColour_; }
    BrushKind BrushStyle() const { return brushStyle_; }

    /// Fills [left, right) x [top, bottom) with the brush; a clear brush fills nothing.
    void FillRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);

    /// The ellipse inscribed in the box [x1, x2) x [y1, y2): filled with the brush (unless it is
    /// clear) and outlined with a solid black pen one pixel wide.
    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

    const std::uint32_t* Bits() const { return bits_.data(); }
    std::uint32_t* Bits() { return bits_.data(); }
    std::int32_t BytesPerLine() const { return width_ * 4; }

private:
    bool Contains(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(width_) &&
               static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(height_);
    }
    std::size_t Index(std::int32_t x, std::int32_t y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }
    static std::uint32_t ToWord(ColorValue colour)
    {
        const auto c = static_cast<std::uint32_t>(colour);
        return 0xFF000000U | ((c & 0xFFU) << 16) | (c & 0xFF00U) | ((c >> 16) & 0xFFU);
    }
    void FillSpan(std::int64_t y, std::int64_t left, std::int64_t right, std::uint32_t word);

    std::int32_t width_;
    std::int32_t height_;
    std::vector<std::uint32_t> bits_;
    ColorValue brushColour_ = White;
    BrushKind brushStyle_ = BrushKind::Solid;
};

}  // namespace lens
