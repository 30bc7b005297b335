/*
 * Measures a body's magnification by a point-mass lens in three ways at each position of its
 * sweep: the mean of the analytic formula over its bright pixels, the pixels lit by the mapped
 * images, and the pixels lit by ray tracing. The two counts are divided by the body's own bright
 * pixels, which makes all three comparable. MeasureSweep fixes the order of positions, computes
 * the analytic curve for all of them at once, then fills one row per position through Measure.
 * MeasureFrame does the same for a single position. Both draw through a MappedImageCounter, whose
 * surface has to be blank before each count. LightCurveCsv turns the rows into text.
 */
#include "lens/light_curve.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "lens/frame.h"
#include "lens/ray_trace.h"
#include "lens/run_state.h"

namespace lens {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
/// Black as the surface stores it (0xFFRRGGBB).
constexpr std::uint32_t BlackWord = 0xFF000000U;

// The source's area in pixels, by which the mapped and ray-traced counts are divided. Zero means
// the ratios are undefined, and callers turn it into NaN.
std::int64_t BrightPixels(const SpriteBitmap& body)
{
    std::int64_t bright = 0;
    for (std::int32_t j = 0; j < body.Height(); ++j) {
        const ColorValue* row = body.Row(j);
        bright += std::count_if(row, row + body.Width(), IsBright);
    }
    return bright;
}

/// A of the lens-plane point (x, y).
double PointMagnification(double x, double y, double ringRadius)
{
    // Magnification takes the distance in ring radii, hence the division.
    return Magnification(std::sqrt(x * x + y * y) / ringRadius);
}

/// The mean A over the bright pixels with the body's column 0 at x = sweepOffset. The sum runs
/// row by row, as AnalyticCurve's does, so both give the same double.
double AnalyticTotal(const SpriteBitmap& body, double sweepOffset, double verticalOffset,
                     double ringRadius)
{
    double sum = 0;
    std::int64_t count = 0;
    for (std::int32_t j = 0; j < body.Height(); ++j) {
        const double y = j + verticalOffset;
        const ColorValue* row = body.Row(j);
        for (std::int32_t i = 0; i < body.Width(); ++i) {
            const double x = i + sweepOffset;
            // Magnification is infinite at the centre, so a single bright pixel there would swamp
            // the whole sum. It is left out of the count too, which keeps the mean that of the
            // pixels summed.
            if (IsBright(row[i]) && (x != 0 || y != 0)) {
                sum += PointMagnification(x, y, ringRadius);
                ++count;
            }
        }
    }
    // Nothing is counted for a dark body, or for one whose only bright pixel lies on the centre.
    return count == 0 ? NaN : sum / static_cast<double>(count);
}

// The lens-plane x of the body's column 0 at this position; column i lies i further along.
double SweepOffsetAt(std::int32_t bodyPosition)
{
    return static_cast<double>(bodyPosition) - SweepShift;
}

/// Whether the body has a bright pixel exactly at the lens centre at this position: it has no
/// images and is left out of the analytic mean.
bool BrightPixelAtCentre(const SpriteBitmap& body, std::int32_t bodyPosition, double verticalOffset)
{
    // Solves i + bodyPosition - SweepShift = 0 for the column i. The subtraction is done in 64
    // bits so that extreme positions cannot overflow.
    const std::int64_t column = static_cast<std::int64_t>(SweepShift) - bodyPosition;
    const double row = -verticalOffset;
    // With a fractional offset no row passes through the centre: an offset of -20.5 asks for row
    // 20.5. The range tests must come before the casts and the Pixel call, which need a column and
    // row inside the body.
    return row == std::floor(row) && row >= 0 && row < body.Height() && column >= 0 &&
           column < body.Width() &&
           IsBright(body.Pixel(static_cast<std::int32_t>(column), static_cast<std::int32_t>(row)));
}

/// The analytic curve over the positions first..first+count-1. Moving the body one position
/// moves every pixel one pixel along x, so each row needs A only along one line of lens-plane
/// points; each bright pixel then adds a slice of that line to the sums of all positions.
std::vector<double> AnalyticRange(const SpriteBitmap& body, std::int32_t first, std::size_t count,
                                  double verticalOffset, double ringRadius)
{
    std::vector<double> sums(count, 0.0);
    // Column i at position first + k uses entry i + k, so the last entry needed is (Width - 1) +
    // (count - 1). Three positions of a body 4 wide need 6 entries. Both count and the width must
    // be at least 1, or the unsigned size could wrap.
    std::vector<double> line(count + static_cast<std::size_t>(body.Width()) - 1);
    const double firstX = SweepOffsetAt(first);
    for (std::int32_t j = 0; j < body.Height(); ++j) {
        const ColorValue* row = body.Row(j);
        // A dark row adds nothing, so its line of square roots is not computed.
        if (std::none_of(row, row + body.Width(), IsBright)) {
            continue;
        }
        const double y = j + verticalOffset;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const double x = firstX + static_cast<double>(k);
            // The centre has no images; adding 0 leaves the sum as skipping it does.
            line[k] = x == 0 && y == 0 ? 0 : PointMagnification(x, y, ringRadius);
        }
        for (std::int32_t i = 0; i < body.Width(); ++i) {
            if (!IsBright(row[i])) {
                continue;
            }
            // The two pointers lead into separate vectors, so the __restrict promise holds and the
            // compiler may vectorise the loop.
            double* __restrict sum = sums.data();
            const double* __restrict slice = line.data() + i;
            for (std::size_t k = 0; k < count; ++k) {
                sum[k] += slice[k];
            }
        }
    }
    const std::int64_t bright = BrightPixels(body);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t position = first + static_cast<std::int32_t>(k);
        // The sums took 0 for a bright pixel on the centre, so the divisor drops that pixel as
        // well, position by position. This keeps the mean equal to AnalyticTotal's.
        const std::int64_t used =
            bright - (BrightPixelAtCentre(body, position, verticalOffset) ? 1 : 0);
        sums[k] = used == 0 ? NaN : sums[k] / static_cast<double>(used);
    }
    return sums;
}

/// Counts the pixels that the designed frames' mapped images light, frame after frame, on one
/// surface of the image's size that is cleared between frames.
class MappedImageCounter {
public:
    // Sets what stays the same for all frames; Count changes only the position.
    MappedImageCounter(const SpriteBitmap& body, const LightCurveGeometry& geometry)
        : surface_(geometry.ImageWidth, geometry.ImageHeight),
          imageWidth_(geometry.ImageWidth),
          imageHeight_(geometry.ImageHeight)
    {
        state_.BodyBitmap = body;
        state_.CenterX = geometry.CenterX;
        state_.CenterY = geometry.CenterY;
        state_.RingRadius = geometry.RingRadius;
        // Derived from the radius, so it has to follow that assignment: R = 100 gives 40000.
        state_.RingTerm = state_.RingRadius * state_.RingRadius * 4;
        state_.VerticalOffset = geometry.VerticalOffset;
        state_.MotionStep = 0;  // the frame stays at the position it is given, unwrapped
        options_.Images = true;
        surface_.SetBrushColor(Black);
        // Clears the whole surface once, because Count afterwards clears only the rectangle it
        // drew in.
        ClearFrame(surface_, imageWidth_, imageHeight_);
    }

    // Composes the frame, counts what is not black inside its bounds and blanks those bounds
    // again. Each call changes the shared surface, so calls on one counter must not overlap. A
    // surface pixel counts once, however many body pixels are mapped to it.
    std::int64_t Count(std::int32_t bodyPosition)
    {
        state_.BodyPosition = bodyPosition;
        ComposeFrame(state_, surface_, options_, imageWidth_, imageHeight_);
        const PixelRect drawn = FrameBounds(state_, options_, surface_);
        std::int64_t lit = 0;
        for (std::int32_t y = drawn.Top; y < drawn.Bottom; ++y) {
            const std::uint32_t* row =
                surface_.Bits() +
                static_cast<std::size_t>(y) * static_cast<std::size_t>(surface_.Width());
            // Lit pixels are the row's width less its black words: 10 pixels with 7 black add 3.
            // Any word other than BlackWord counts as lit, whatever its colour.
            lit += (drawn.Right - drawn.Left) -
                   std::count(row + drawn.Left, row + drawn.Right, BlackWord);
        }
        // Must come after the counting, which reads these pixels, and before the next frame, which
        // would otherwise count this one's leftovers.
        ClearFrame(surface_, imageWidth_, imageHeight_, drawn);
        return lit;
    }

private:
    RunState state_;
    DrawingSurface surface_;
    DisplayOptions options_;
    std::int32_t imageWidth_;
    std::int32_t imageHeight_;
};

/// Every number of a row but the analytic total, which the caller supplies.
LightCurveRow Measure(const SpriteBitmap& body, const LightCurveGeometry& geometry,
                      std::int32_t bodyPosition, std::int64_t bright, double analytic,
                      MappedImageCounter& mapped)
{
    LightCurveRow row;
    row.BodyPosition = bodyPosition;
    row.Analytic = analytic;
    const double sweepOffset = SweepOffsetAt(bodyPosition);
    const auto verticalOffset = static_cast<double>(geometry.VerticalOffset);
    const auto ringRadius = static_cast<double>(geometry.RingRadius);
    // An empty body has no centre pixel to measure from.
    if (body.Empty()) {
        row.CentreU = row.CentreOuter = row.CentreInner = NaN;
    } else {
        // Integer halves pick a whole pixel as the centre: widths 4 and 5 both give column 2.
        const double x = body.Width() / 2 + sweepOffset;
        const double y = body.Height() / 2 + verticalOffset;
        row.CentreU = std::sqrt(x * x + y * y) / ringRadius;
        const ImageMagnifications images = MagnificationsOfImages(row.CentreU);
        row.CentreOuter = images.Outer;
        row.CentreInner = images.Inner;
    }
    // Returns before anything is drawn, since both ratios would divide by zero. The centre values
    // above are kept, as they depend only on the body's size.
    if (bright == 0) {
        row.Mapped = row.RayTraced = NaN;
        return row;
    }
    // Lensing keeps surface brightness, so magnification is a ratio of areas: 200 bright pixels
    // that light 500 give 2.5.
    row.Mapped = static_cast<double>(mapped.Count(bodyPosition)) / static_cast<double>(bright);
    // Takes the same centre, radius, offsets and image size as the mapped count, so the two ratios
    // describe the same scene.
    const RayTraceView view{.CenterX = geometry.CenterX,
                            .CenterY = geometry.CenterY,
                            .Model = PointMass{ringRadius},
                            .SweepOffset = sweepOffset,
                            .VerticalOffset = verticalOffset,
                            .ImageWidth = geometry.ImageWidth,
                            .ImageHeight = geometry.ImageHeight};
    row.RayTraced =
        static_cast<double>(CountRayTracedPixels(body, view)) / static_cast<double>(bright);
    return row;
}

/// Every number of the CSV shows at least this many significant digits.
constexpr int MinimumSignificantDigits = 9;

// Writes NaN and infinities as fixed words, and finite values so that they read back as the same
// double.
void AppendNumber(std::string& text, double value)
{
    if (std::isnan(value)) {
        text += "nan";
        return;
    }
    if (std::isinf(value)) {
        text += value > 0 ? "inf" : "-inf";
        return;
    }
    // The shortest text that reads back as the same double, padded with zeros to nine
    // significant digits when it is shorter, so every number shows its precision alike.
    char digits[400];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    const std::string_view shortest(digits, static_cast<std::size_t>(result.ptr - digits));
    // Counts digits from the first nonzero one up to any exponent, skipping the point: 0.0125 has
    // 3 and 1e+20 has 1.
    const auto significant = std::count_if(
        std::find_if(shortest.begin(), shortest.end(), [](char c) { return c >= '1' && c <= '9'; }),
        std::find_if(shortest.begin(), shortest.end(), [](char c) { return c == 'e'; }),
        [](char c) { return c >= '0' && c <= '9'; });
    // Zero has no significant digits to count, and the test on the value leaves it as a plain 0.
    if (significant < MinimumSignificantDigits && value != 0) {
        const double magnitude = std::fabs(value);
        if (magnitude >= 1e-4 && magnitude < 1e15) {
            // The power of ten of the leading digit sets the decimals: 1234.5 has exponent 3 and
            // gets 5, giving 1234.50000, while 0.0125 has exponent -2 and gets 10, giving
            // 0.0125000000. From 1e9 up the count would be negative, so it is held at 0.
            const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
            result = std::to_chars(digits, digits + sizeof digits, value,
                                   std::chars_format::fixed,
                                   std::max(0, MinimumSignificantDigits - 1 - exponent));
        } else {
            // One digit stands before the point, so 8 decimals make nine: 1e20 becomes
            // 1.00000000e+20.
            result = std::to_chars(digits, digits + sizeof digits, value,
                                   std::chars_format::scientific, MinimumSignificantDigits - 1);
        }
    }
    text.append(digits, result.ptr);
}

}  // namespace

// The point-source formula A = (u² + 2) / (u √(u² + 4)), with u the source's distance in ring
// radii; its sign is ignored. u = 1 gives 3/√5 = 1.342.
double Magnification(double u)
{
    u = std::fabs(u);
    if (u == 0) {
        return std::numeric_limits<double>::infinity();
    }
    if (u > 1e100) {
        return 1;  // u² would overflow; A is 1 to far beyond double precision here
    }
    const double u2 = u * u;
    return (u2 + 2) / (u * std::sqrt(u2 + 4));
}

// The two images' magnifications sum to the total and differ by 1: u = 1 gives 1.171 and 0.171.
// Both are sizes without a parity sign, and both are infinite at u = 0.
ImageMagnifications MagnificationsOfImages(double u)
{
    const double total = Magnification(u);
    return {(total + 1) / 2, (total - 1) / 2};
}

// Puts the lens at the image's middle pixel, rounding down: a width of 641 gives column 320. The
// ring radius does not scale with the image.
LightCurveGeometry GeometryForImage(std::int32_t imageWidth, std::int32_t imageHeight,
                                    Extended verticalOffset)
{
    LightCurveGeometry geometry;
    geometry.ImageWidth = imageWidth;
    geometry.ImageHeight = imageHeight;
    geometry.CenterX = imageWidth / 2;
    geometry.CenterY = imageHeight / 2;
    geometry.RingRadius = RingRadiusPixels;
    geometry.VerticalOffset = verticalOffset;
    return geometry;
}

// Builds a surface for this one frame; MeasureSweep shares one among all its frames.
LightCurveRow MeasureFrame(const SpriteBitmap& body, const LightCurveGeometry& geometry,
                           std::int32_t bodyPosition)
{
    MappedImageCounter mapped(body, geometry);
    const double analytic = AnalyticTotal(body, SweepOffsetAt(bodyPosition),
                                          static_cast<double>(geometry.VerticalOffset),
                                          static_cast<double>(geometry.RingRadius));
    return Measure(body, geometry, bodyPosition, BrightPixels(body), analytic, mapped);
}

// Runs from 1 to the image's width, then from minus the body's width to 0. Widths 3 and 2 give 1,
// 2, 3, -2, -1, 0, which is 3 + 2 + 1 entries.
std::vector<std::int32_t> SweepOrder(std::int32_t imageWidth, std::int32_t bodyWidth)
{
    // Negative sizes count as 0; otherwise the casts in the reserve call would turn them into huge
    // counts.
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

// Gives one value per position, in the caller's order; repeated positions are allowed. A body
// without bright pixels gives NaN throughout.
std::vector<double> AnalyticCurve(const SpriteBitmap& body, std::span<const std::int32_t> positions,
                                  double verticalOffset, double ringRadius)
{
    std::vector<double> curve(positions.size(), NaN);
    if (positions.empty() || BrightPixels(body) == 0) {
        return curve;
    }
    const auto [low, high] = std::minmax_element(positions.begin(), positions.end());
    // Widened first, since the span between two 32-bit positions may not fit in 32 bits.
    const auto range = static_cast<std::uint64_t>(static_cast<std::int64_t>(*high) - *low) + 1;
    // For 100 positions a span of up to 264 is summed as one range; anything wider is done
    // position by position.
    if (range > 2 * positions.size() + 64) {
        // Scattered positions: summing a whole range would waste work, or memory.
        for (std::size_t k = 0; k < positions.size(); ++k) {
            curve[k] = AnalyticTotal(body, SweepOffsetAt(positions[k]), verticalOffset, ringRadius);
        }
        return curve;
    }
    const std::vector<double> totals =
        AnalyticRange(body, *low, static_cast<std::size_t>(range), verticalOffset, ringRadius);
    for (std::size_t k = 0; k < positions.size(); ++k) {
        curve[k] = totals[static_cast<std::size_t>(positions[k] - *low)];
    }
    return curve;
}

// Rows come out in SweepOrder's order. The bright count, the analytic curve and the drawing
// surface are each made once and serve all the positions.
std::vector<LightCurveRow> MeasureSweep(const SpriteBitmap& body,
                                        const LightCurveGeometry& geometry)
{
    const std::vector<std::int32_t> order = SweepOrder(geometry.ImageWidth, body.Width());
    const std::vector<double> analytic =
        AnalyticCurve(body, order, static_cast<double>(geometry.VerticalOffset),
                      static_cast<double>(geometry.RingRadius));
    const std::int64_t bright = BrightPixels(body);
    MappedImageCounter mapped(body, geometry);
    std::vector<LightCurveRow> rows;
    rows.reserve(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        rows.push_back(Measure(body, geometry, order[k], bright, analytic[k], mapped));
    }
    return rows;
}

// The header's columns and the list of values below must stay in the same order. CentreOuter and
// CentreInner are not written, and no rows give the header alone.
std::string LightCurveCsv(std::span<const LightCurveRow> rows)
{
    std::string text = "body_position,u_centre,analytic,mapped,ray_traced\n";
    for (const LightCurveRow& row : rows) {
        text += std::to_string(row.BodyPosition);
        for (const double value : {row.CentreU, row.Analytic, row.Mapped, row.RayTraced}) {
            text += ',';
            AppendNumber(text, value);
        }
        text += '\n';
    }
    return text;
}

}  // namespace lens
