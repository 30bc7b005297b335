/*
 * Composes one animation frame whose lensed images may come from the ray tracer instead of the
 * usual mapping. The tracing goes to ComposeFrame as a callback that builds its view from the
 * state it is handed, so it traces the body where this frame has already moved it.
 */
#include "lens/analysis/ray_traced_frame.h"

namespace lens {

RayTraceView RayTraceViewOf(const RunState& state, const LensModel& model, std::int32_t imageWidth,
                            std::int32_t imageHeight)
{
    // Braces reject an implicit narrowing from long double to double, so both offsets need
    // explicit casts.
    return {state.CenterX,
            state.CenterY,
            model,
            static_cast<double>(state.SweepOffset),
            static_cast<double>(state.VerticalOffset),
            imageWidth,
            imageHeight};
}

void ComposeRayTracedFrame(RunState& state, DrawingSurface& surface, const DisplayOptions& options,
                           std::int32_t imageWidth, std::int32_t imageHeight,
                           const LensModel& model)
{
    if (!(options.Images && options.ReplaceImages)) {
        ComposeFrame(state, surface, options, imageWidth, imageHeight);
        return;
    }
    // Small enough for the pass to be held without allocating.
    ComposeFrame(
        state, surface, options, imageWidth, imageHeight,
        [&model, imageWidth, imageHeight](const RunState& composed, DrawingSurface& canvas) {
            DrawRayTracedImages(composed.BodyBitmap,
                                RayTraceViewOf(composed, model, imageWidth, imageHeight), canvas);
        });
}

}  // namespace lens
