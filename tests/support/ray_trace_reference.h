#pragma once

// The ray-traced images by their definition, one pixel at a time: the reference the vectorised
// code is checked against and timed beside. Standard C++ only.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "lens/drawing_surface.h"
#include "lens/frame.h"
#include "lens/ray_trace.h"
#include "lens/sprite_bitmap.h"

namespace test_support {

/// The surface pixel at lens-plane θ takes the colour of the body pixel nearest to
/// β = θ (1 - R² / |θ|²) when that pixel is bright. Returns how many pixels it lit. Compile the
/// caller with -ffp-contract=off to round exactly as the vector code does.
inline std::int64_t PlainRayTrace(const lens::SpriteBitmap& body, const lens::RayTraceView& view,
                                  lens::DrawingSurface& surface)
{
    const std::int32_t width = std::min(view.ImageWidth, surface.Width());
    const std::int32_t height = std::min(view.ImageHeight, surface.Height());
    std::int64_t lit = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double tx = static_cast<double>(x) - view.CenterX;
            const double ty = static_cast<double>(view.CenterY) - y;
            if (tx == 0 && ty == 0) {
                continue;
            }
            const double factor = 1 - view.RingRadius * view.RingRadius / (tx * tx + ty * ty);
            const double i = std::nearbyint(tx * factor - view.SweepOffset);
            const double j = std::nearbyint(ty * factor - view.VerticalOffset);
            if (i >= 0 && i < body.Width() && j >= 0 && j < body.Height()) {
                const lens::ColorValue color =
                    body.Pixel(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
                if (lens::IsBright(color)) {
                    surface.SetPixel(x, y, color);
                    ++lit;
                }
            }
        }
    }
    return lit;
}

}  // namespace test_support
