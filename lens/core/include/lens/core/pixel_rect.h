#pragma once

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

}  // namespace lens
