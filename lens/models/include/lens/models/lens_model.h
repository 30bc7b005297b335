#pragma once

#include <array>
#include <cstdint>
#include <variant>

namespace lens {

/// A point of the lens plane (an image position θ) or of the source plane (a source position β),
/// in pixels from the lens centre, x to the right and y up.
struct PlanePoint {
    double X = 0;
    double Y = 0;
};

/// The designed lens: one point mass whose ring (Einstein) radius is R pixels.
struct PointMass {
    double RingRadius = 50;  ///< R, in pixels
    bool operator==(const PointMass&) const = default;
};

/// Two point masses, the heavier on the negative side of their axis, their centre of mass at the
/// lens centre. R is the ring radius of the whole mass.
struct BinaryLens {
    double RingRadius = 50;   ///< R of the whole mass, in pixels
    double MassRatio = 1;     ///< q = m2 / m1, 0 < q <= 1
    double Separation = 1;    ///< s, the distance between the masses in units of R
    double AngleDegrees = 0;  ///< φ, direction of the axis from m1 to m2, counter-clockwise from +x
    bool operator==(const BinaryLens&) const = default;
};

/// A galaxy's lens: the singular isothermal sphere, whose deflection is R whatever the distance.
struct IsothermalSphere {
    double RingRadius = 50;  ///< R, the radius of its critical circle, in pixels
    bool operator==(const IsothermalSphere&) const = default;
};

/// The lens as a value. Callers that loop over pixels visit it once and run a loop compiled for
/// the model; the per-point functions below suit everything else.
using LensModel = std::variant<PointMass, BinaryLens, IsothermalSphere>;

/// One of the point masses of a lens: where it sits (pixels) and its share of the whole mass.
struct MassPoint {
    PlanePoint Position;
    double Fraction = 1;
};

/// The two masses of a binary lens: m1 = 1/(1+q) at -s q/(1+q) R and m2 = q/(1+q) at
/// +s/(1+q) R along the direction φ.
std::array<MassPoint, 2> MassesOf(const BinaryLens& lens);

/// R of any model.
double RingRadiusOf(const LensModel& model);
/// The same model with ring radius `ringRadius`.
LensModel WithRingRadius(LensModel model, double ringRadius);

/// The lens equation: the source point β that the lens-plane point θ sees. NaN where the
/// deflection is undefined (a point mass's own position, the isothermal sphere's centre).
PlanePoint SourceOf(const LensModel& model, PlanePoint theta);

/// det J of the lens mapping at θ: an image there is magnified 1/|det J|, its sign the image's
/// parity. Zero on a critical curve.
double JacobianDeterminant(const LensModel& model, PlanePoint theta);

/// Where the images of a source can fall: every image θ of a source β lies within `Shift` of β
/// or within `Core` of the lens centre. Frame bounds and the ray tracer's candidate pixels come
/// from it.
struct ImageReach {
    double Shift = 0;
    double Core = 0;
};
ImageReach ReachOf(const LensModel& model);

/// One image of a point source: where it is and its signed magnification 1 / det J.
struct LensImage {
    PlanePoint Position;
    double Magnification = 0;
};

/// The images of one point source: two for the point mass, one or two for the isothermal
/// sphere, three or five for the binary. None for a source exactly on a point mass's axis
/// singularity (the centre of a point mass).
struct LensImages {
    std::array<LensImage, 5> Items{};
    std::int32_t Count = 0;
};
LensImages ImagesOf(const LensModel& model, PlanePoint beta);

/// The point-source magnification of β: the sum of |magnification| over its images. Infinite
/// at the centre of the point mass and the isothermal sphere.
double TotalMagnification(const LensModel& model, PlanePoint beta);

}  // namespace lens
