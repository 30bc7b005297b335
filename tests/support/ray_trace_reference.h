#pragma once

// The ray-traced images by their definition, one pixel at a time: the reference the vectorised
// code is checked against and timed beside. Standard C++ only.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include "lens/analysis/ray_trace.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/frame.h"
#include "lens/core/sprite_bitmap.h"
#include "lens/models/lens_model.h"

namespace test_support {

/// The source point β of the lens-plane point (tx, ty), by the lens equation written out in real
/// numbers: θ (1 - R² / |θ|²) for the point mass, θ (1 - R / |θ|) for the isothermal sphere,
/// θ - Σ m_i R² (θ - θ_i) / |θ - θ_i|² for the binary. NaN where the deflection is undefined.
inline void PlainSourceOf(const lens::LensModel& model, double tx, double ty, double& bx,
                          double& by)
{
    if (const auto* lens = std::get_if<lens::PointMass>(&model)) {
        const double factor = 1 - lens->RingRadius * lens->RingRadius / (tx * tx + ty * ty);
        bx = tx * factor;
        by = ty * factor;
    } else if (const auto* lens = std::get_if<lens::IsothermalSphere>(&model)) {
        const double factor = 1 - lens->RingRadius / std::sqrt(tx * tx + ty * ty);
        bx = tx * factor;
        by = ty * factor;
    } else {
        const auto& binary = std::get<lens::BinaryLens>(model);
        bx = tx;
        by = ty;
        for (const lens::MassPoint& mass : lens::MassesOf(binary)) {
            const double dx = tx - mass.Position.X;
            const double dy = ty - mass.Position.Y;
            const double share =
                mass.Fraction * binary.RingRadius * binary.RingRadius / (dx * dx + dy * dy);
            bx = bx - dx * share;
            by = by - dy * share;
        }
    }
}

/// The surface pixel at lens-plane θ takes the colour of the body pixel nearest to its source
/// point β when that pixel is bright. Returns how many pixels it lit. Compile the caller with
/// -ffp-contract=off to round exactly as the vector code does.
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
            double bx = 0;
            double by = 0;
            PlainSourceOf(view.Model, tx, ty, bx, by);
            const double i = std::nearbyint(bx - view.SweepOffset);
            const double j = std::nearbyint(by - view.VerticalOffset);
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
