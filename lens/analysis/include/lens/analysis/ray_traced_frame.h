#pragma once

#include <cstdint>

#include "lens/analysis/ray_trace.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "lens/models/lens_model.h"

namespace lens {

/// The ray trace of the frame `state` holds: its lens centre, its body where the frame drew it
/// (after ComposeFrame has set the sweep offset), `model` as the lens, and the image control's
/// size.
RayTraceView RayTraceViewOf(const RunState& state, const LensModel& model, std::int32_t imageWidth,
                            std::int32_t imageHeight);

/// ComposeFrame, with the images of `model` traced over the unlensed body, under the lens, when
/// `options` replace the images (the ray-traced view); otherwise just ComposeFrame. The designed
/// composition itself never sees the model.
void ComposeRayTracedFrame(RunState& state, DrawingSurface& surface, const DisplayOptions& options,
                           std::int32_t imageWidth, std::int32_t imageHeight,
                           const LensModel& model);

}  // namespace lens
