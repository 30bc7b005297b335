#include "lens/analysis/frame_measurer.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
      mapped_(std::holds_alternative<PointMass>(geometry.Model))
{
    state_.BodyBitmap = body;
    state_.CenterX = geometry.CenterX;
    state_.CenterY = geometry.CenterY;
    state_.RingRadius = RingRadiusOf(geometry.Model);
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
    ComposeFrame(state_, surface_, options_, geometry_.ImageWidth, geometry_.ImageHeight);
    const PixelRect drawn = FrameBounds(state_, options_, surface_);
    std::int64_t lit = 0;
    for (std::int32_t y = drawn.Top; y < drawn.Bottom; ++y) {
        const std::uint32_t* row = surface_.Bits() + static_cast<std::size_t>(y) *
                                                         static_cast<std::size_t>(surface_.Width());
        lit +=
            (drawn.Right - drawn.Left) - std::count(row + drawn.Left, row + drawn.Right, BlackWord);
    }
    ClearFrame(surface_, geometry_.ImageWidth, geometry_.ImageHeight, drawn);
    return lit;
}

LightCurveRow FrameMeasurer::Measure(std::int32_t bodyPosition)
{
    LightCurveRow row;
    row.BodyPosition = bodyPosition;
    row.Analytic = NaN;
    const SpriteBitmap& body = state_.BodyBitmap;
    const double sweepOffset = static_cast<double>(bodyPosition) - SweepShift;
    if (body.Empty()) {
        row.CentreU = row.CentrePointSource = NaN;
    } else {
        const double x = body.Width() / 2 + sweepOffset;
        const double y = body.Height() / 2 + static_cast<double>(geometry_.VerticalOffset);
        row.CentreU = std::sqrt(x * x + y * y) / RingRadiusOf(geometry_.Model);
        row.CentreImages = ImagesOf(geometry_.Model, {x, y});
        row.CentrePointSource = TotalMagnification(geometry_.Model, {x, y});
    }
    if (bright_ == 0) {
        row.Mapped = row.RayTraced = NaN;
        return row;
    }
    const auto bright = static_cast<double>(bright_);
    state_.BodyPosition = bodyPosition;
    state_.SweepOffset = static_cast<Extended>(bodyPosition) - SweepShift;
    row.Mapped = mapped_ ? static_cast<double>(CountMappedPixels()) / bright : NaN;
    const RayTraceView view =
        RayTraceViewOf(state_, geometry_.Model, geometry_.ImageWidth, geometry_.ImageHeight);
    row.RayTraced = static_cast<double>(CountRayTracedPixels(body, view)) / bright;
    return row;
}

}  // namespace lens
