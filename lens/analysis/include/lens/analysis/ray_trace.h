#pragma once

#include <cstdint>

#include "lens/core/drawing_surface.h"
#include "lens/core/sprite_bitmap.h"
#include "lens/models/lens_model.h"

namespace lens {

/// Where the ray trace looks from: the lens centre on the surface, the lens, where the body lies in
/// the lens plane and the size of the image control.
///
/// Double precision is enough for this view, which is not one of the designed frames; a rounding
/// at an exact half may rarely differ from what the extended-precision mapping would give.
struct RayTraceView {
    std::int32_t CenterX = 0;      ///< surface x of the lens centre
    std::int32_t CenterY = 0;      ///< surface y of the lens centre
    LensModel Model;               ///< the lens, in pixels from its centre
    double SweepOffset = 0;        ///< lens-plane x of the body's column 0
    double VerticalOffset = 0;     ///< lens-plane y of the body's row 0
    std::int32_t ImageWidth = 0;   ///< only pixels with x in 0..ImageWidth-1 are traced
    std::int32_t ImageHeight = 0;  ///< only pixels with y in 0..ImageHeight-1 are traced
};

/// Traces every surface pixel inside the image control back through the lens to the body: the
/// pixel at lens-plane θ sees the source point β of the lens equation (β = θ (1 - R² / |θ|²) for
/// the point mass), and takes the colour of the body pixel nearest to β when that pixel is
/// bright. Since every pixel has exactly one source point, the images come out filled, with no
/// gaps. Writes only the lit pixels and returns how many it lit. A pixel whose source point is
/// undefined (the point mass's centre, a mass of the binary) sees nothing.
std::int64_t DrawRayTracedImages(const SpriteBitmap& body, const RayTraceView& view,
                                 DrawingSurface& surface);

/// How many pixels of the image control DrawRayTracedImages would light on a surface at least
/// as large as the image control, without drawing them.
std::int64_t CountRayTracedPixels(const SpriteBitmap& body, const RayTraceView& view);

}  // namespace lens
