#include "lens/analysis/light_curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lens/analysis/frame_measurer.h"
#include "lens/analysis/magnification_map.h"
#include "lens/core/frame.h"

namespace lens {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::int64_t BrightPixels(const SpriteBitmap& body)
{
    std::int64_t bright = 0;
    for (std::int32_t j = 0; j < body.Height(); ++j) {
        const ColorValue* row = body.Row(j);
        bright += std::count_if(row, row + body.Width(), IsBright);
    }
    return bright;
}

/// The point mass's magnification at the lens-plane point (x, y), by A(u).
struct PointMassMagnification {
    double RingRadius = 0;
    double operator()(double x, double y) const
    {
        return Magnification(std::sqrt(x * x + y * y) / RingRadius);
    }
};

/// Rays per side of a lens-plane pixel for the expected totals of a model other than the point
/// mass: enough that the scatter of one pixel's value (a few per cent) averages away over a body.
constexpr std::int32_t AreaMeanRaysPerSide = 10;

/// A model's expected brightening of the pixels of a lens-plane rectangle: each pixel a small
/// square source, so the mean of the magnification over its area, which the magnification map's
/// inverse ray shooting measures. A mean of point samples would not do: near a caustic one
/// sample can be a thousand times the pixel's mean.
class AreaMeanField {
public:
    /// The pixels centred on (left + i, bottom + j) for i < width, j < height.
    AreaMeanField(const LensModel& model, double left, double bottom, std::int64_t width,
                  std::int64_t height, const MapControl* control)
        : left_(left), bottom_(bottom), width_(width), values_(static_cast<std::size_t>(width) *
                                                                static_cast<std::size_t>(height))
    {
        // A map covers at most MaxMapSide pixels a side: larger fields are shot in tiles.
        for (std::int64_t y0 = 0; y0 < height; y0 += MaxMapSide) {
            const auto rows = static_cast<std::int32_t>(std::min<std::int64_t>(MaxMapSide, height - y0));
            for (std::int64_t x0 = 0; x0 < width; x0 += MaxMapSide) {
                const auto columns =
                    static_cast<std::int32_t>(std::min<std::int64_t>(MaxMapSide, width - x0));
                // Map pixel (x, y) is β = (x - CenterX, CenterY - y); its row 0 is the tile's top.
                const MapArea area{columns, rows, -(left + static_cast<double>(x0)),
                                   bottom + static_cast<double>(y0 + rows - 1)};
                const MagnificationMap map =
                    ComputeMagnificationMap(model, area, AreaMeanRaysPerSide, control);
                if (map.Cancelled) {
                    return;  // stopped: the values mean nothing
                }
                for (std::int32_t y = 0; y < rows; ++y) {
                    const std::int64_t j = y0 + rows - 1 - y;
                    for (std::int32_t x = 0; x < columns; ++x) {
                        values_[static_cast<std::size_t>(j * width_ + x0 + x)] = map.At(x, y);
                    }
                }
            }
        }
    }

    /// The value of the pixel centred on (x, y), which must be one of the field's.
    double operator()(double x, double y) const
    {
        const auto i = static_cast<std::int64_t>(std::lrint(x - left_));
        const auto j = static_cast<std::int64_t>(std::lrint(y - bottom_));
        return values_[static_cast<std::size_t>(j * width_ + i)];
    }

private:
    double left_;
    double bottom_;
    std::int64_t width_;
    std::vector<double> values_;
};

/// Calls use(magnificationAt) with the function of (x, y) for `model` over the lens-plane pixels
/// centred on [left, left + width) × [bottom, bottom + height): the point mass's own point
/// samples for it, so that its curve stays what it has always been (its magnification is smooth
/// over a pixel everywhere but at the centre, which is left out), an area mean for the others.
template <class Use>
auto WithMagnification(const LensModel& model, double left, double bottom, std::int64_t width,
                       std::int64_t height, const MapControl* control, Use&& use)
{
    if (const auto* lens = std::get_if<PointMass>(&model)) {
        return use(PointMassMagnification{lens->RingRadius});
    }
    return use(AreaMeanField(model, left, bottom, width, height, control));
}

double SweepOffsetAt(std::int32_t bodyPosition)
{
    return static_cast<double>(bodyPosition) - SweepShift;
}

/// The mean magnification over the bright pixels with the body's column 0 at x = sweepOffset,
/// pixels where it is not finite left out. The sum runs row by row, as AnalyticRange's does, so
/// both give the same double.
template <class At>
double AnalyticTotal(const SpriteBitmap& body, double sweepOffset, double verticalOffset, const At& at)
{
    double sum = 0;
    std::int64_t count = 0;
    for (std::int32_t j = 0; j < body.Height(); ++j) {
        const double y = j + verticalOffset;
        const ColorValue* row = body.Row(j);
        for (std::int32_t i = 0; i < body.Width(); ++i) {
            if (!IsBright(row[i])) {
                continue;
            }
            const double value = at(i + sweepOffset, y);
            if (std::isfinite(value)) {
                sum += value;
                ++count;
            }
        }
    }
    return count == 0 ? NaN : sum / static_cast<double>(count);
}

/// The analytic curve over the positions first..first+count-1. Moving the body one position
/// moves every pixel one pixel along x, so each row needs the magnification only along one line
/// of lens-plane points; each bright pixel then adds a slice of that line to the sums of all
/// positions, and a slice of the line's missing (not finite) points to their missing counts.
template <class At>
std::vector<double> AnalyticRange(const SpriteBitmap& body, std::int32_t first, std::size_t count,
                                  double verticalOffset, const At& at)
{
    std::vector<double> sums(count, 0.0);
    std::vector<std::int64_t> missing(count, 0);
    const std::size_t length = count + static_cast<std::size_t>(body.Width()) - 1;
    std::vector<double> line(length);
    std::vector<std::int64_t> lineMissing(length);
    const double firstX = SweepOffsetAt(first);
    for (std::int32_t j = 0; j < body.Height(); ++j) {
        const ColorValue* row = body.Row(j);
        if (std::none_of(row, row + body.Width(), IsBright)) {
            continue;
        }
        const double y = j + verticalOffset;
        bool anyMissing = false;
        for (std::size_t k = 0; k < length; ++k) {
            const double value = at(firstX + static_cast<double>(k), y);
            // A point left out adds 0, which leaves the sum as skipping it does.
            const bool finite = std::isfinite(value);
            line[k] = finite ? value : 0;
            lineMissing[k] = finite ? 0 : 1;
            anyMissing = anyMissing || !finite;
        }
        for (std::int32_t i = 0; i < body.Width(); ++i) {
            if (!IsBright(row[i])) {
                continue;
            }
            double* __restrict sum = sums.data();
            const double* __restrict slice = line.data() + i;
            for (std::size_t k = 0; k < count; ++k) {
                sum[k] += slice[k];
            }
            if (anyMissing) {
                for (std::size_t k = 0; k < count; ++k) {
                    missing[k] += lineMissing[static_cast<std::size_t>(i) + k];
                }
            }
        }
    }
    const std::int64_t bright = BrightPixels(body);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int64_t used = bright - missing[k];
        sums[k] = used == 0 ? NaN : sums[k] / static_cast<double>(used);
    }
    return sums;
}

}  // namespace

LightCurveGeometry GeometryForImage(std::int32_t imageWidth, std::int32_t imageHeight,
                                    Extended verticalOffset, const LensModel& model)
{
    LightCurveGeometry geometry;
    geometry.ImageWidth = imageWidth;
    geometry.ImageHeight = imageHeight;
    geometry.CenterX = imageWidth / 2;
    geometry.CenterY = imageHeight / 2;
    geometry.VerticalOffset = verticalOffset;
    geometry.Model = model;
    return geometry;
}

std::vector<std::int32_t> SweepOrder(std::int32_t imageWidth, std::int32_t bodyWidth)
{
    imageWidth = std::max(imageWidth, 0);
    bodyWidth = std::max(bodyWidth, 0);
    std::vector<std::int32_t> order;
    order.reserve(static_cast<std::size_t>(imageWidth) + static_cast<std::size_t>(bodyWidth) + 1);
    for (std::int32_t p = 1; p <= imageWidth && p > 0; ++p) {
        order.push_back(p);
    }
    for (std::int32_t p = -bodyWidth; p <= 0; ++p) {
        order.push_back(p);
    }
    return order;
}

std::vector<double> AnalyticCurve(const SpriteBitmap& body, std::span<const std::int32_t> positions,
                                  double verticalOffset, const LensModel& model,
                                  const MapControl* control)
{
    std::vector<double> curve(positions.size(), NaN);
    if (positions.empty() || BrightPixels(body) == 0) {
        return curve;
    }
    // Plain variables, not a structured binding: the lambda below captures them.
    const auto bounds = std::minmax_element(positions.begin(), positions.end());
    const std::int32_t low = *bounds.first;
    const auto range =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(*bounds.second) - low) + 1;
    const auto width = static_cast<std::int64_t>(body.Width());
    const auto height = static_cast<std::int64_t>(body.Height());
    if (range > 2 * positions.size() + 64) {
        // Scattered positions: summing a whole range would waste work, or memory.
        for (std::size_t k = 0; k < positions.size(); ++k) {
            const double offset = SweepOffsetAt(positions[k]);
            curve[k] = WithMagnification(model, offset, verticalOffset, width, height, control,
                                         [&](const auto& at) {
                                             return AnalyticTotal(body, offset, verticalOffset, at);
                                         });
        }
        return curve;
    }
    const std::vector<double> totals = WithMagnification(
        model, SweepOffsetAt(low), verticalOffset, static_cast<std::int64_t>(range) + width - 1,
        height, control, [&](const auto& at) {
            return AnalyticRange(body, low, static_cast<std::size_t>(range), verticalOffset, at);
        });
    for (std::size_t k = 0; k < positions.size(); ++k) {
        curve[k] = totals[static_cast<std::size_t>(positions[k] - low)];
    }
    return curve;
}

std::vector<double> AnalyticCurve(const SpriteBitmap& body, std::span<const std::int32_t> positions,
                                  double verticalOffset, double ringRadius)
{
    return AnalyticCurve(body, positions, verticalOffset, PointMass{ringRadius});
}

LightCurveRow MeasureFrame(const SpriteBitmap& body, const LightCurveGeometry& geometry,
                           std::int32_t bodyPosition)
{
    LightCurveRow row = FrameMeasurer(body, geometry).Measure(bodyPosition);
    const std::int32_t positions[] = {bodyPosition};
    row.Analytic = AnalyticCurve(body, positions, static_cast<double>(geometry.VerticalOffset),
                                 geometry.Model)[0];
    return row;
}

std::vector<LightCurveRow> MeasureSweep(const SpriteBitmap& body,
                                        const LightCurveGeometry& geometry)
{
    const std::vector<std::int32_t> order = SweepOrder(geometry.ImageWidth, body.Width());
    const std::vector<double> analytic = AnalyticCurve(
        body, order, static_cast<double>(geometry.VerticalOffset), geometry.Model);
    FrameMeasurer measurer(body, geometry);
    std::vector<LightCurveRow> rows;
    rows.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        rows.push_back(measurer.Measure(order[k]));
        rows.back().Analytic = analytic[k];
    }
    return rows;
}

bool BodyPartlyOutside(const LightCurveGeometry& geometry, std::int32_t bodyWidth,
                       std::int32_t position)
{
    // Surface x of the body's column 0: its lens-plane x, BodyPosition - SweepShift, from the
    // lens centre.
    const std::int64_t left = std::int64_t{position} - SweepShift + geometry.CenterX;
    return left < 0 || left + bodyWidth > geometry.ImageWidth;
}

}  // namespace lens
