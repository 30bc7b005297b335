#pragma once

#include <cstdint>

#include "lens/analysis/light_curve.h"
#include "lens/core/drawing_surface.h"
#include "lens/core/frame.h"
#include "lens/core/run_state.h"
#include "lens/core/sprite_bitmap.h"

namespace lens {

/// The row at `bodyPosition` with only the numbers of the body's centre pixel: its u, its images
/// and its point-source magnification, the totals left NaN. One point of the lens equation, cheap
/// enough for every frame.
LightCurveRow MeasureCentre(const SpriteBitmap& body, const LightCurveGeometry& geometry,
                            std::int32_t bodyPosition);

/// Measures frames of one body in one light-curve geometry, position after position: the centre
/// pixel's images and the pixels the mapped and the ray-traced images light. It owns the run
/// state and the surface the mapped images are drawn on, made once; measuring a position
/// allocates nothing.
class FrameMeasurer {
public:
    FrameMeasurer(const SpriteBitmap& body, const LightCurveGeometry& geometry);

    /// Every number of the row at `bodyPosition` but the analytic total, which is left NaN:
    /// AnalyticCurve gives it for many positions at once. Mapped counts the designed frame's
    /// pixels for the point mass and the model's Images view (DrawModelImages) for the others.
    LightCurveRow Measure(std::int32_t bodyPosition);

    const LightCurveGeometry& Geometry() const { return geometry_; }

private:
    /// Distinct pixels the designed frame at the state's position lights; clears them after.
    std::int64_t CountMappedPixels();
    /// Distinct pixels the model's Images view lights at the state's position; clears them after.
    std::int64_t CountModelImagePixels();

    LightCurveGeometry geometry_;
    RunState state_;
    DrawingSurface surface_;
    DisplayOptions options_;
    std::int64_t bright_ = 0;
    bool designed_ = false;  ///< the lens is a point mass, which the designed frames draw
};

}  // namespace lens
