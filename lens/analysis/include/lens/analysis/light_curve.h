#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "lens/core/extended.h"
#include "lens/core/run_state.h"
#include "lens/core/sprite_bitmap.h"
#include "lens/models/lens_model.h"
#include "lens/models/magnification.h"

namespace lens {

struct MapControl;

/// Where a light curve is measured: the image control's size, the lens centre on it, the body's
/// height in the lens plane and the lens.
struct LightCurveGeometry {
    std::int32_t ImageWidth = 0;
    std::int32_t ImageHeight = 0;
    std::int32_t CenterX = 0;
    std::int32_t CenterY = 0;
    Extended VerticalOffset = 0;  ///< lens-plane y of the body's row 0
    /// The lens of every image and total. The point mass's mapped images are the designed
    /// frames'; another model's are its Images view (DrawModelImages).
    LensModel Model = PointMass{RingRadiusPixels};
    bool operator==(const LightCurveGeometry&) const = default;
};

/// The geometry a run sets up for an image control of this size (centre at the halved size),
/// with the body at `verticalOffset` and `model` as the lens.
LightCurveGeometry GeometryForImage(std::int32_t imageWidth, std::int32_t imageHeight,
                                    Extended verticalOffset,
                                    const LensModel& model = PointMass{RingRadiusPixels});

/// The light of one frame: how much the lens brightens the body at one sweep position, three
/// ways. Each total is NaN for a body with no bright pixel.
struct LightCurveRow {
    std::int32_t BodyPosition = 0;
    double CentreU = 0;       ///< distance of the body's centre pixel from the lens, in R
    LensImages CentreImages;  ///< the images of the centre pixel as a point source
    /// The expected total: the mean over the bright pixels of each pixel's magnification, a point
    /// sample at its centre for the point mass, the mean over its square for the other models.
    double Analytic = 0;
    double Mapped = 0;        ///< pixels the mapped images light, per bright body pixel
    double RayTraced = 0;     ///< pixels the ray-traced images light, per bright body pixel
    /// The point-source magnification of the centre pixel alone: the sum of |magnification| over
    /// CentreImages. Beside Analytic it shows what the body's size does to a caustic crossing.
    double CentrePointSource = 0;
};

/// True when part of a body `bodyWidth` pixels wide at sweep position `position` lies left or
/// right of the image: there the measured totals count only what falls inside it.
bool BodyPartlyOutside(const LightCurveGeometry& geometry, std::int32_t bodyWidth,
                       std::int32_t position);

/// The body positions of one forward sweep from a run's start, in the order frames show them:
/// 1, 2, ..., imageWidth, then -bodyWidth, ..., 0 (808 positions for 707 and 100).
std::vector<std::int32_t> SweepOrder(std::int32_t imageWidth, std::int32_t bodyWidth);

/// The expected totals for many positions at once: at each, the mean over the bright pixels of
/// each pixel's magnification under `model`. For the point mass that is the point-source
/// magnification at the pixel's centre, cheap enough to redo on every move of the scroll bar; a
/// pixel whose magnification is not finite (one right behind the centre) is left out of both the
/// sum and the count. For the other models a pixel is a small square source whose magnification
/// varies sharply near a caustic, so its value is the mean over its square, measured by inverse
/// ray shooting (ComputeMagnificationMap, 10 × 10 rays a pixel over the strip the body sweeps):
/// tens to hundreds of milliseconds for a sweep. Throws as ComputeMagnificationMap does for a
/// model it refuses. A stop requested through `control` ends the shooting early, and the values
/// then mean nothing; the point mass does not look at it.
std::vector<double> AnalyticCurve(const SpriteBitmap& body, std::span<const std::int32_t> positions,
                                  double verticalOffset, const LensModel& model,
                                  const MapControl* control = nullptr);
/// The same for the point mass of ring radius `ringRadius`.
std::vector<double> AnalyticCurve(const SpriteBitmap& body, std::span<const std::int32_t> positions,
                                  double verticalOffset, double ringRadius);

/// Measures the frame with the body at `bodyPosition`. Both image counts are of distinct pixels
/// inside the image control.
LightCurveRow MeasureFrame(const SpriteBitmap& body, const LightCurveGeometry& geometry,
                           std::int32_t bodyPosition);

/// Measures every frame of one forward sweep, in sweep order.
std::vector<LightCurveRow> MeasureSweep(const SpriteBitmap& body,
                                        const LightCurveGeometry& geometry);

}  // namespace lens
