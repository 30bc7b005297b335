/*
 * Draws a frame of the body as a lens model images it, and works out the rectangle such a frame
 * can touch. ComposeModelFrame lets ComposeFrame do the scan with a callback that draws the
 * images, then lays the curves and finally the lens on top. ModelFrameBounds follows the same
 * choices without drawing, so the two must change together. Both place a binary's masses through
 * the same offset helpers, which keeps picture and bounds aligned.
 */
#include "lens/analysis/model_frame.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <variant>

#include "lens/analysis/model_images.h"
#include "lens/analysis/ray_traced_frame.h"

namespace lens {

namespace {

/// Radius of the mark at a binary's lighter mass, in pixels.
constexpr std::int32_t LighterMarkRadius = 2;

/// Surface offset of the heavier mass from the lens centre, (0, 0) but for a
/// binary.
struct SurfaceShift {
    std::int64_t X = 0;
    std::int64_t Y = 0;
};

// Turns a point of the lens plane, where y grows upwards, into a pixel offset on the surface,
// where y grows downwards: (3, 2) becomes (3, -2). A NaN or infinite coordinate has no pixel, so
// the whole offset falls back to (0, 0).
SurfaceShift Offset(PlanePoint point)
{
    if (!std::isfinite(point.X) || !std::isfinite(point.Y)) {
        return {};
    }
    return {NearestPixel(point.X), -NearestPixel(point.Y)};
}

SurfaceShift HeavierShift(const LensModel& model)
{
    const auto* binary = std::get_if<BinaryLens>(&model);
    return binary == nullptr ? SurfaceShift{} : Offset(MassesOf(*binary)[0].Position);
}

/// The lens centre dot, the lens picture shifted to the heavier mass, and a
/// binary's mark.
void DrawModelLens(const RunState& state, const LensModel& model, DrawingSurface& surface)
{
    surface.SetPixel(state.CenterX, state.CenterY, White);
    const SurfaceShift heavy = HeavierShift(model);
    DrawBrightPixels(state.LensBitmap, state.LensLeft + heavy.X, state.LensTop + heavy.Y, surface);
    if (const auto* binary = std::get_if<BinaryLens>(&model)) {
        const SurfaceShift light = Offset(MassesOf(*binary)[1].Position);
        const std::int32_t r = LighterMarkRadius;
        for (std::int32_t dx = -r; dx <= r; ++dx) {
            for (std::int32_t dy = -r; dy <= r; ++dy) {
                // Keeps a disc out of the 5 by 5 square: (2, 0) gives 4 and is drawn, (2, 1) gives
                // 5 and is not, which leaves 13 pixels.
                if (dx * dx + dy * dy <= r * r) {
                    const std::int64_t x = state.CenterX + light.X + dx;
                    const std::int64_t y = state.CenterY + light.Y + dy;
                    // The sums are 64-bit, so they are checked before narrowing; a far-off mass
                    // could otherwise wrap round to a coordinate on the surface.
                    if (x >= 0 && y >= 0 && x <= INT32_MAX && y <= INT32_MAX) {
                        surface.SetPixel(static_cast<std::int32_t>(x),
                                         static_cast<std::int32_t>(y), White);
                    }
                }
            }
        }
    }
}

void IncludeCurves(PixelRect& rect, const DrawingSurface& surface, const RunState& state,
                   const LensCurves& curves)
{
    // The box starts inside out, so the first point sets all four sides. A NaN coordinate fails
    // the comparisons in min and max and changes nothing. Without a usable point the box stays
    // inverted, and the test below leaves the rectangle as it was.
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    for (const auto* set : {&curves.Critical, &curves.Caustics}) {
        for (const ClosedCurve& curve : *set) {
            for (const PlanePoint& point : curve) {
                left = std::min(left, point.X);
                right = std::max(right, point.X);
                top = std::min(top, -point.Y);
                bottom = std::max(bottom, -point.Y);
            }
        }
    }
    if (!(left <= right) || !(top <= bottom)) {
        return;
    }
    // The upper sides get one pixel more than the lower ones because flooring drops their
    // fraction: a curve from 3.4 to 7.8 yields columns 2 to 9 relative to the centre.
    Include(rect, surface.Width(), surface.Height(), state.CenterX + FloorPixel(left) - 1,
            state.CenterY + FloorPixel(top) - 1, state.CenterX + FloorPixel(right) + 2,
            state.CenterY + FloorPixel(bottom) + 2);
}

}  // namespace

void ComposeModelFrame(RunState& state, DrawingSurface& surface, const DisplayOptions& options,
                       std::int32_t imageWidth, std::int32_t imageHeight, const LensModel& model,
                       const LensCurves* curves)
{
    const bool pointMass = std::holds_alternative<PointMass>(model);
    if (pointMass && curves == nullptr) {
        ComposeRayTracedFrame(state, surface, options, imageWidth, imageHeight, model);
        return;
    }
    // The window's ray-traced choice is ReplaceImages: the ray tracer draws them. Only the
    // point mass has the designed mapping, so every other model's images replace its own
    // anyway, traced or mapped forward.
    const bool traced = options.ReplaceImages;
    // The lens is switched off only in this copy: it has to be drawn after the curves, so the
    // caller's own setting is consulted again at the end.
    DisplayOptions scan = options;
    scan.Lens = false;
    scan.ReplaceImages = traced || !pointMass;
    ComposeFrame(state, surface, scan, imageWidth, imageHeight,
                 [&](const RunState& composed, DrawingSurface& canvas) {
                     // Tracing goes from each image pixel back to the body and needs the image
                     // size; mapping goes from each body pixel to its images and needs only the
                     // offsets and centre.
                     if (traced) {
                         DrawRayTracedImages(
                             composed.BodyBitmap,
                             RayTraceViewOf(composed, model, imageWidth, imageHeight), canvas);
                     } else {
                         DrawModelImages(composed.BodyBitmap,
                                         static_cast<double>(composed.SweepOffset),
                                         static_cast<double>(composed.VerticalOffset),
                                         composed.CenterX, composed.CenterY, model, canvas);
                     }
                 });
    if (curves != nullptr) {
        DrawLensCurves(*curves, state.CenterX, state.CenterY, CriticalCurveColour, CausticColour,
                       surface);
    }
    if (options.Lens) {
        DrawModelLens(state, model, surface);
    }
}

// Grows one rectangle by each thing ComposeModelFrame may draw: the frame with its images, the
// shifted lens picture, the binary's mark and the curves. Anything added to the drawing needs its
// share here too.
PixelRect ModelFrameBounds(const RunState& state, const DisplayOptions& options,
                           const DrawingSurface& surface, const LensModel& model,
                           const LensCurves* curves)
{
    DisplayOptions drawn = options;
    // Mapped or traced, the model's images lie within its reach.
    drawn.ReplaceImages = options.ReplaceImages || !std::holds_alternative<PointMass>(model);
    const ImageReach reach = ReachOf(model);
    PixelRect rect = FrameBounds(state, drawn, surface, reach.Shift, reach.Core);
    if (options.Lens) {
        const SurfaceShift heavy = HeavierShift(model);
        IncludeLens(rect, state, surface, heavy.X, heavy.Y);
        if (const auto* binary = std::get_if<BinaryLens>(&model)) {
            const SurfaceShift light = Offset(MassesOf(*binary)[1].Position);
            const std::int64_t r = LighterMarkRadius;
            // The square around the lighter mass's disc, two pixels to each side of its centre.
            Include(rect, surface.Width(), surface.Height(), state.CenterX + light.X - r,
                    state.CenterY + light.Y - r, state.CenterX + light.X + r,
                    state.CenterY + light.Y + r);
        }
    }
    if (curves != nullptr) {
        IncludeCurves(rect, surface, state, *curves);
    }
    return rect;
}

}  // namespace lens
