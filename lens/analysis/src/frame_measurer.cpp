/*
 * Turns a body position into a light-curve row by drawing the lensed body on a private surface and
 * counting pixels. The constructor fixes the lens state, blackens the surface and counts the
 * body's bright pixels, the divisor of both ratios. Measure takes the centre's values from
 * MeasureCentre, sets the position in the shared state, then counts mapped and ray-traced pixels.
 * Each mapped count relies on a black surface at its start and leaves it black for the next.
 */
#include "lens/analysis/frame_measurer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lens/analysis/model_images.h"
#include "lens/analysis/ray_traced_frame.h"

namespace lens {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
/// Black as the surface stores it (0xFFRRGGBB).
constexpr std::uint32_t BlackWord = 0xFF000000U;

}  // namespace

FrameMeasurer::FrameMeasurer(const SpriteBitmap& body, const LightCurveGeometry& geometry)
    : geometry_(geometry),
      surface_(geometry.ImageWidth, geometry.ImageHeight),
      designed_(std::holds_alternative<PointMass>(geometry.Model))
{
    // The bright count below is taken once from this same body, so the bitmap in the state must
    // not change afterwards.
    state_.BodyBitmap = body;
    state_.CenterX = geometry.CenterX;
    state_.CenterY = geometry.CenterY;
    state_.RingRadius = RingRadiusOf(geometry.Model);
    // Four times the squared radius, so 400 for a radius of 10; it has to change together with
    // RingRadius.
    state_.RingTerm = state_.RingRadius * state_.RingRadius * 4;
    state_.VerticalOffset = geometry.VerticalOffset;
    state_.MotionStep = 0;  // the frame stays at the position it is given, unwrapped
    options_.Images = true;
    surface_.SetBrushColor(Black);
    ClearFrame(surface_, geometry.ImageWidth, geometry.ImageHeight);
    for (std::int32_t j = 0; j < body.Height(); ++j) {
        const ColorValue* row = body.Row(j);
        bright_ += std::count_if(row, row + body.Width(), IsBright);
    }
}

std::int64_t FrameMeasurer::CountMappedPixels()
{
    if (!designed_) {
        return CountModelImagePixels();
    }
    ComposeFrame(state_, surface_, options_, geometry_.ImageWidth, geometry_.ImageHeight);
    // Only this rectangle is counted and cleared, so it must hold every pixel the frame wrote; one
    // left outside would stay lit into later counts.
    const PixelRect drawn = FrameBounds(state_, options_, surface_);
    std::int64_t lit = 0;
    for (std::int32_t y = drawn.Top; y < drawn.Bottom; ++y) {
        const std::uint32_t* row = surface_.Bits() + static_cast<std::size_t>(y) *
                                                         static_cast<std::size_t>(surface_.Width());
        // Lit pixels are the row's width less its black ones: Left 10, Right 30 and 15 black give
        // 5.
        lit +=
            (drawn.Right - drawn.Left) - std::count(row + drawn.Left, row + drawn.Right, BlackWord);
    }
    ClearFrame(surface_, geometry_.ImageWidth, geometry_.ImageHeight, drawn);
    return lit;
}

std::int64_t FrameMeasurer::CountModelImagePixels()
{
    // Bright pixels are never black, so every pixel an image lit differs from the cleared
    // surface. The images can lie anywhere on it: the whole surface is counted and cleared.
    DrawModelImages(state_.BodyBitmap, static_cast<double>(state_.SweepOffset),
                    static_cast<double>(geometry_.VerticalOffset), geometry_.CenterX,
                    geometry_.CenterY, geometry_.Model, surface_);
    const std::size_t pixels = static_cast<std::size_t>(surface_.Width()) *
                               static_cast<std::size_t>(surface_.Height());
    std::uint32_t* bits = surface_.Bits();
    const auto lit = static_cast<std::int64_t>(pixels) -
                     std::count(bits, bits + pixels, BlackWord);
    std::fill(bits, bits + pixels, BlackWord);
    return lit;
}

LightCurveRow MeasureCentre(const SpriteBitmap& body, const LightCurveGeometry& geometry,
                            std::int32_t bodyPosition)
{
    LightCurveRow row;
    row.BodyPosition = bodyPosition;
    // NaN marks a ratio as not measured; Analytic keeps it even after Measure.
    row.Analytic = row.Mapped = row.RayTraced = NaN;
    const double sweepOffset = static_cast<double>(bodyPosition) - SweepShift;
    if (body.Empty()) {
        row.CentreU = row.CentrePointSource = NaN;
    } else {
        // The halving is in whole pixels, so a body 5 wide has its centre at column 2.
        const double x = body.Width() / 2 + sweepOffset;
        const double y = body.Height() / 2 + static_cast<double>(geometry.VerticalOffset);
        row.CentreU = std::sqrt(x * x + y * y) / RingRadiusOf(geometry.Model);
        row.CentreImages = ImagesOf(geometry.Model, {x, y});
        row.CentrePointSource = TotalMagnification(geometry.Model, {x, y});
    }
    return row;
}

LightCurveRow FrameMeasurer::Measure(std::int32_t bodyPosition)
{
    const SpriteBitmap& body = state_.BodyBitmap;
    LightCurveRow row = MeasureCentre(body, geometry_, bodyPosition);
    // Without bright pixels the ratios would be 0/0, so both stay NaN while the centre's values
    // are kept.
    if (bright_ == 0) {
        return row;
    }
    const auto bright = static_cast<double>(bright_);
    state_.BodyPosition = bodyPosition;
    // Set here because the model-image path and the trace's view read the offset from the state.
    state_.SweepOffset = static_cast<Extended>(bodyPosition) - SweepShift;
    // 300 lit pixels from 100 bright ones give a magnification of 3.
    row.Mapped = static_cast<double>(CountMappedPixels()) / bright;
    const RayTraceView view =
        RayTraceViewOf(state_, geometry_.Model, geometry_.ImageWidth, geometry_.ImageHeight);
    row.RayTraced = static_cast<double>(CountRayTracedPixels(body, view)) / bright;
    return row;
}

}  // namespace lens
