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

SurfaceShift Offset(PlanePoint point)
{
    if (!std::isfinite(point.X) || !std::isfinite(point.Y)) {
        return {};
    }
    const double limit = 1e9;
    return {static_cast<std::int64_t>(std::nearbyint(std::clamp(point.X, -limit, limit))),
            -static_cast<std::int64_t>(std::nearbyint(std::clamp(point.Y, -limit, limit)))};
}

SurfaceShift HeavierShift(const LensModel& model)
{
    const auto* binary = std::get_if<BinaryLens>(&model);
    return binary == nullptr ? SurfaceShift{} : Offset(MassesOf(*binary)[0].Position);
}

void SetPixel64(DrawingSurface& surface, std::int64_t x, std::int64_t y, ColorValue colour)
{
    if (x >= 0 && y >= 0 && x <= INT32_MAX && y <= INT32_MAX) {
        surface.SetPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), colour);
    }
}

/// The lens centre dot, the lens picture shifted to the heavier mass, and a
/// binary's mark.
void DrawModelLens(const RunState& state, const LensModel& model, DrawingSurface& surface)
{
    surface.SetPixel(state.CenterX, state.CenterY, White);
    const SurfaceShift heavy = HeavierShift(model);
    const SpriteBitmap& lens = state.LensBitmap;
    for (std::int32_t i = 0; i < lens.Width(); ++i) {
        for (std::int32_t j = 0; j < lens.Height(); ++j) {
            const ColorValue colour = lens.Pixel(i, j);
            if (IsBright(colour)) {
                SetPixel64(surface, state.LensLeft + heavy.X + i, state.LensTop + heavy.Y + j,
                           colour);
            }
        }
    }
    if (const auto* binary = std::get_if<BinaryLens>(&model)) {
        const SurfaceShift light = Offset(MassesOf(*binary)[1].Position);
        const std::int32_t r = LighterMarkRadius;
        for (std::int32_t dx = -r; dx <= r; ++dx) {
            for (std::int32_t dy = -r; dy <= r; ++dy) {
                if (dx * dx + dy * dy <= r * r) {
                    SetPixel64(surface, state.CenterX + light.X + dx, state.CenterY + light.Y + dy,
                               White);
                }
            }
        }
    }
}

/// Grows a rectangle, clamped to the surface, by an inclusive box of pixels.
void Include(PixelRect& rect, const DrawingSurface& surface, std::int64_t left, std::int64_t top,
             std::int64_t right, std::int64_t bottom)
{
    const auto clampX = [&](std::int64_t x) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(x, 0, surface.Width()));
    };
    const auto clampY = [&](std::int64_t y) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(y, 0, surface.Height()));
    };
    PixelRect box{clampX(left), clampY(top), clampX(right + 1), clampY(bottom + 1)};
    if (box.Empty()) {
        return;
    }
    if (rect.Empty()) {
        rect = box;
        return;
    }
    rect = {std::min(rect.Left, box.Left), std::min(rect.Top, box.Top),
            std::max(rect.Right, box.Right), std::max(rect.Bottom, box.Bottom)};
}

void IncludeCurves(PixelRect& rect, const DrawingSurface& surface, const RunState& state,
                   const LensCurves& curves)
{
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
    const double limit = 1e9;
    const auto at = [limit](double v) {
        return static_cast<std::int64_t>(std::floor(std::clamp(v, -limit, limit)));
    };
    Include(rect, surface, state.CenterX + at(left) - 1, state.CenterY + at(top) - 1,
            state.CenterX + at(right) + 2, state.CenterY + at(bottom) + 2);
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
    DisplayOptions scan = options;
    scan.Lens = false;
    // Only the point mass has the designed mapping; every other model's images
    // take its place.
    scan.RayTraced = options.RayTraced || !pointMass;
    ComposeFrame(state, surface, scan, imageWidth, imageHeight,
                 [&](const RunState& composed, DrawingSurface& canvas) {
                     if (options.RayTraced) {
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

PixelRect ModelFrameBounds(const RunState& state, const DisplayOptions& options,
                           const DrawingSurface& surface, const LensModel& model,
                           const LensCurves* curves)
{
    DisplayOptions drawn = options;
    // Mapped or traced, the model's images lie within its reach.
    drawn.RayTraced = options.RayTraced || !std::holds_alternative<PointMass>(model);
    const ImageReach reach = ReachOf(model);
    PixelRect rect = FrameBounds(state, drawn, surface, reach.Shift, reach.Core);
    if (options.Lens) {
        const SurfaceShift heavy = HeavierShift(model);
        const SpriteBitmap& lens = state.LensBitmap;
        if (!lens.Empty()) {
            Include(rect, surface, state.LensLeft + heavy.X, state.LensTop + heavy.Y,
                    state.LensLeft + heavy.X + lens.Width() - 1,
                    state.LensTop + heavy.Y + lens.Height() - 1);
        }
        if (const auto* binary = std::get_if<BinaryLens>(&model)) {
            const SurfaceShift light = Offset(MassesOf(*binary)[1].Position);
            const std::int64_t r = LighterMarkRadius;
            Include(rect, surface, state.CenterX + light.X - r, state.CenterY + light.Y - r,
                    state.CenterX + light.X + r, state.CenterY + light.Y + r);
        }
    }
    if (curves != nullptr) {
        IncludeCurves(rect, surface, state, *curves);
    }
    return rect;
}

}  // namespace lens
