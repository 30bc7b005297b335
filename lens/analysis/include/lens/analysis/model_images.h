#pragma once

#include <cstdint>

#include "lens/core/drawing_surface.h"
#include "lens/core/sprite_bitmap.h"
#include "lens/models/lens_model.h"

namespace lens {

/// The Images view for any lens model: every bright body pixel, scanned as the designed frame
/// scans it (column by column, the top row first), is taken as a point source at lens-plane
/// (i + sweepOffset, j + verticalOffset), and its colour is written at each of its images θ, at
/// surface (Round(centerX + θx), Round(centerY - θy)). For the point mass this lights the pixels
/// the designed mapping lights, but for a rounding at an exact half. A binary's solve for each
/// pixel starts from the roots of the one before. Returns how many images it placed, on the
/// surface or off it.
std::int64_t DrawModelImages(const SpriteBitmap& body, double sweepOffset, double verticalOffset,
                             std::int32_t centerX, std::int32_t centerY, const LensModel& model,
                             DrawingSurface& surface);

}  // namespace lens
