#pragma once

#include <cmath>
#include <cstdint>

#include "lens/core/drawing_surface.h"
#include "lens/core/extended.h"

namespace lens {

/// The surface pixels of the two images of a point, outer first.
struct ImagePixels {
    std::int32_t OuterX = 0;
    std::int32_t OuterY = 0;
    std::int32_t InnerX = 0;
    std::int32_t InnerY = 0;
};

/// The designed lens mapping for one point, in extended precision, on locals so that a per-pixel
/// loop keeps them in registers.
struct Mapper {
    Extended ringTerm;
    Extended centerX;
    Extended centerY;

    /// The factor of the outer image of a point at squared distance `distanceSquared` > 0 from
    /// the centre; the inner image's factor is 1 minus it.
    Extended OuterFactor(Extended distanceSquared) const
    {
        return (std::sqrt(ringTerm / distanceSquared + 1) + 1) / 2;
    }

    /// The pixels of both images of (x, y); false for the lens centre, which has none. Always
    /// inlined: it is the body scan's inner loop, where a call would spill the extended values
    /// to memory.
    [[gnu::always_inline]] bool Images(Extended x, Extended y, ImagePixels& pixels) const
    {
        const Extended distanceSquared = x * x + y * y;
        if (!(distanceSquared > 0)) {
            return false;
        }
        const Extended outer = OuterFactor(distanceSquared);
        pixels.OuterX = Round(x * outer + centerX);
        pixels.OuterY = Round(centerY - y * outer);
        const Extended inner = 1 - outer;
        pixels.InnerX = Round(x * inner + centerX);
        pixels.InnerY = Round(centerY - y * inner);
        return true;
    }

    /// Writes `color` at the outer image of (x, y), then at the inner one.
    [[gnu::always_inline]] void Draw(Extended x, Extended y, ColorValue color,
                                     DrawingSurface& surface) const
    {
        ImagePixels pixels;
        if (Images(x, y, pixels)) {
            surface.SetPixel(pixels.OuterX, pixels.OuterY, color);
            surface.SetPixel(pixels.InnerX, pixels.InnerY, color);
        }
    }
};

}  // namespace lens
