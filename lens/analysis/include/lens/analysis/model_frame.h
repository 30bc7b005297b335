#pragma once

#include <cstdint>

#include "lens/analysis/caustics.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/frame.h"
#include "lens/core/pixel_rect.h"
#include "lens/core/run_state.h"
#include "lens/models/lens_model.h"

namespace lens {

/// Colours of the critical curves and the caustics: a cyan and a green, apart
/// from the body's blues, the red ring disc and every colour of the
/// magnification map (violet, red, orange, pale yellow: no green in any).
inline constexpr ColorValue CriticalCurveColour = 0xFFFF00;  // 0x00BBGGRR: cyan
inline constexpr ColorValue CausticColour = 0x00FF00;        // green

/// A frame of any lens model. For the point mass without curves it is
/// ComposeRayTracedFrame, so the designed frames stay as they are. Otherwise
/// the designed composition draws the ring disc and the body; the images are
/// the model's own (traced when `options` replace the images, else mapped
/// forward by DrawModelImages), the designed mapping still for the point mass;
/// then `curves`, when given, as 1-pixel lines; then the lens: its picture at the heavier mass and, for a binary, a
/// smaller mark at the lighter one. `state.RingRadius` is the model's R.
void ComposeModelFrame(RunState& state, DrawingSurface& surface, const DisplayOptions& options,
                       std::int32_t imageWidth, std::int32_t imageHeight, const LensModel& model,
                       const LensCurves* curves);

/// A rectangle, within the surface, that holds every pixel the last
/// ComposeModelFrame with the same arguments can have written: FrameBounds
/// grown by the model's reach, the lens moved to the heavier mass, its mark and
/// the curves.
PixelRect ModelFrameBounds(const RunState& state, const DisplayOptions& options,
                           const DrawingSurface& surface, const LensModel& model,
                           const LensCurves* curves);

}  // namespace lens
