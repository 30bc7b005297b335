#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lens/core/color.h"
#include "lens/core/drawing_surface.h"
#include "lens/models/lens_model.h"

namespace lens {

/// A closed curve: each point follows the one before, and the first follows the last.
using ClosedCurve = std::vector<PlanePoint>;

/// The critical curves of a lens (det J = 0, lens-plane pixels) and the caustics (source-plane
/// pixels) where a source gains or loses a pair of images. Caustic k is the image of critical
/// curve k through the lens equation, except for the isothermal sphere, whose caustic is its cut.
struct LensCurves {
    std::vector<ClosedCurve> Critical;
    std::vector<ClosedCurve> Caustics;
};

/// Neighbouring points of a curve are at most this far apart, in pixels, for ring radii up to
/// `CurveFinestRadius`; beyond, at most R / CurveFinestRadius, so that no lens makes the curves
/// grow without bound.
inline constexpr double CurveSpacing = 1;
inline constexpr double CurveFinestRadius = 1e4;

/// The critical curves and caustics of a model:
/// - point mass: the ring |θ| = R, and its centre, the one point every ring point maps to;
/// - isothermal sphere: the ring |θ| = R, and the cut |β| = R inside which a second image
///   appears;
/// - binary: the curves where m1/(z - z1)² + m2/(z - z2)² = e^{-it}, followed root by root as t
///   goes round, and their images: three, one or two closed curves for close, intermediate and
///   wide binaries (Erdl & Schneider 1993).
/// Empty for a lens whose parameters are not finite and positive.
LensCurves CurvesOf(const LensModel& model);

/// The curves as comma-separated text: a header `kind,curve,x,y`, then every point of every
/// critical curve (kind `critical`) and caustic (kind `caustic`) in order along its curve, with
/// the curve's index among those of its kind, x and y in lens-plane pixels written as the light
/// curve's numbers are (at least 9 significant digits).
std::string LensCurvesCsv(const LensCurves& curves);

/// Draws the curves as 1-pixel lines, the critical curves in `critical`, then the caustics in
/// `caustic`, the lens centre at surface (centerX, centerY): a point (x, y) lands on surface
/// (Round(centerX + x), Round(centerY - y)).
void DrawLensCurves(const LensCurves& curves, std::int32_t centerX, std::int32_t centerY,
                    ColorValue critical, ColorValue caustic, DrawingSurface& surface);

}  // namespace lens
