#pragma once

#include <cstdint>

#include "lens/drawing_surface.h"
#include "lens/run_state.h"

namespace lens {

/// True when a sprite pixel is part of the sprite rather than background.
inline bool IsBright(ColorValue color) { return color > BrightnessThreshold; }

/// Maps the lens-plane point (SourceX, SourceY) through the point-mass lens and writes
/// PixelColor at its outer image, then at its inner image. The lens centre itself has no image.
void MapAndDrawImages(RunState& state, DrawingSurface& surface);

/// One pass of the animation: advance and wrap the body, then draw the ring disc, the unlensed
/// body, its images and the lens as `options` ask. `imageWidth` is the image control's current
/// width, which decides where the body wraps.
void ComposeFrame(RunState& state, DrawingSurface& surface, const DisplayOptions& options,
                  std::int32_t imageWidth);

/// Fills (0, 0, imageWidth, imageHeight) with the surface's current brush.
void ClearFrame(DrawingSurface& surface, std::int32_t imageWidth, std::int32_t imageHeight);

}  // namespace lens
