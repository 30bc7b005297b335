#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lens/extended.h"
#include "lens/sprite_bitmap.h"

namespace lens {

/// A(u): how much brighter a point source at u ring radii from the lens looks, its two images
/// together: (u² + 2) / (u √(u² + 4)). A source right behind the lens (u = 0) is infinitely
/// magnified.
double Magnification(double u);

/// The magnifications of the two images of a point source, each as a magnitude:
/// μ+ = (A + 1) / 2 for the outer image and μ− = (A − 1) / 2 for the inner one.
struct ImageMagnifications {
    double Outer = 0;
    double Inner = 0;
};
ImageMagnifications MagnificationsOfImages(double u);

/// Where a light curve is measured: the image control's size, the lens centre on it, the ring
/// radius and the body's height in the lens plane.
struct LightCurveGeometry {
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    std::int32_t CenterX = 0;
    std::int32_t CenterY = 0;
    Extended RingRadius = 0;
    Extended VerticalOffset = 0;  ///< lens-plane y of the body's row 0
};

/// The geometry a run sets up for an image control of this size (centre at the halved size,
/// ring radius 50), with the body at `verticalOffset`.
LightCurveGeometry GeometryForImage(std::int32_t imageWidth, std::int32_t imageHeight,
                                    Extended verticalOffset);

/// The light of one frame: how much the lens brightens the body at one sweep position, three
/// ways. Each total is NaN for a body with no bright pixel.
struct LightCurveRow {
    std::int32_t BodyPosition = 0;
    double CentreU = 0;      ///< distance of the body's centre pixel from the lens, in R
    double CentreOuter = 0;  ///< μ+ of the centre pixel's outer image
    double CentreInner = 0;  ///< μ− of the centre pixel's inner image
    double Analytic = 0;     ///< mean A(u) over the bright pixels (one at the centre left out)
    double Mapped = 0;       ///< pixels the mapped images light, per bright body pixel
    double RayTraced = 0;    ///< pixels the ray-traced images light, per bright body pixel
};

/// Measures the frame with the body at `bodyPosition`. The mapped images are those of the
/// designed frames; both image counts are of distinct pixels inside the image control.
LightCurveRow MeasureFrame(const SpriteBitmap& body, const LightCurveGeometry& geometry,
                           std::int32_t bodyPosition);

/// The body positions of one forward sweep from a run's start, in the order frames show them:
/// 1, 2, ..., imageWidth, then -bodyWidth, ..., 0 (808 positions for 707 and 100).
std::vector<std::int32_t> SweepOrder(std::int32_t imageWidth, std::int32_t bodyWidth);

/// The analytic totals (MeasureFrame's Analytic) for many positions at once, cheaply enough to
/// redo on every move of the scroll bar.
std::vector<double> AnalyticCurve(const SpriteBitmap& body, std::span<const std::int32_t> positions,
                                  double verticalOffset, double ringRadius);

/// Measures every frame of one forward sweep, in sweep order.
std::vector<LightCurveRow> MeasureSweep(const SpriteBitmap& body,
                                        const LightCurveGeometry& geometry);

/// The rows as comma-separated text: a header `body_position,u_centre,analytic,mapped,ray_traced`
/// and one line per row. Numbers are written exactly, as the shortest text that reads back as the
/// same double, padded with zeros to at least 9 significant digits, with a "." whatever the
/// locale; "nan" and "inf" stand for those values. Body positions are plain integers.
std::string LightCurveCsv(std::span<const LightCurveRow> rows);

}  // namespace lens
