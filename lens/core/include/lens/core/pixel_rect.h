#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lens {

/// A rectangle of surface pixels, right and bottom edges excluded; empty when right <= left or
/// bottom <= top.
struct PixelRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
};

/// A run of pixels [Left, Right) of one row; empty when Right <= Left. Wide enough for the far
/// ends of shapes that reach well beyond the surface.
struct PixelSpan {
    std::int64_t Left = 0;
    std::int64_t Right = 0;
    bool Empty() const { return Right <= Left; }
    bool Has(std::int64_t x) const { return x >= Left && x < Right; }
    std::int64_t Length() const { return Empty() ? 0 : Right - Left; }
};

/// Positions and lengths beyond this many pixels are held at it: far outside any surface, yet
/// small enough that sums of a few stay exact in 64 bits.
inline constexpr long double FarPixel = 1e15L;

/// The pixel at or below `v`, saturated at ±FarPixel; 0 for NaN.
inline std::int64_t FloorPixel(long double v)
{
    return std::isnan(v) ? 0
                         : static_cast<std::int64_t>(std::floor(std::clamp(v, -FarPixel, FarPixel)));
}

/// The pixel above or at `v`, saturated likewise.
inline std::int64_t CeilPixel(long double v) { return -FloorPixel(-v); }

/// The nearest pixel to `v` (halves to even), saturated likewise.
inline std::int64_t NearestPixel(long double v)
{
    if (std::isnan(v)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(v, -FarPixel, FarPixel)));
}

/// Grows `rect` to hold the inclusive box of pixels (left, top)-(right, bottom), given in 64 bits
/// so that no far position overflows, as far as it lies on a `width` × `height` surface; a box
/// wholly off the surface leaves `rect` as it is. Frame bounds are built from these.
inline void Include(PixelRect& rect, std::int32_t width, std::int32_t height, std::int64_t left,
                    std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    const auto clampX = [width](std::int64_t x) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, 0, width));
    };
    const auto clampY = [height](std::int64_t y) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(y, 0, height));
    };
    // right + 1 and bottom + 1 cannot overflow: no caller's box reaches near the 64-bit limits.
    const PixelRect box{clampX(left), clampY(top), clampX(right + 1), clampY(bottom + 1)};
    if (box.Empty()) {
        return;
    }
    if (rect.Empty()) {
        rect = box;
        return;
    }
    rect = {std::min(rect.Left, box.Left), std::min(rect.Top, box.Top),
            std::max(rect.Right, box.Right), std::max(rect.Bottom, box.Bottom)};
}

}  // namespace lens
