#pragma once

#include <cmath>
#include <complex>
#include <numbers>

#include "lens/models/lens_model.h"

namespace lens {

/// True for a binary lens the solvers can work with: a finite ring radius R > 0, a finite mass
/// ratio q > 0 (either way round), a finite separation s >= 0 and a finite angle. Every consumer
/// of a binary asks this one question; an invalid lens has no images, curves or map.
bool IsValid(const BinaryLens& lens);

/// The same lens with q <= 1: a larger ratio names the masses the other way round, so it is
/// inverted and the axis turned half round. The solvers put their origin on the second mass,
/// which must be the lighter.
BinaryLens WithLighterSecond(BinaryLens lens);

/// A binary lens in its own frame, as the image solver and the critical curves work in it: units
/// of R, the masses on the real axis, the lighter (m2) at 0. Beside a light mass lie roots a
/// distance of order its mass apart, which a polynomial separates only where they are small
/// numbers with their own exponent: at q = 1e-9 centred on the centre of mass they come out
/// with errors a hundred times their distance, the image beside the planet lost.
struct BinaryFrame {
    using Complex = std::complex<double>;

    double m1 = 0;          ///< 1 / (1 + q), the heavier mass
    double m2 = 0;          ///< q / (1 + q), the lighter
    double z1 = 0;          ///< the heavier mass's place on the axis
    double z2 = 0;          ///< the lighter's: the origin
    double origin = 0;      ///< where the frame's origin is on the axis, from the centre of mass
    Complex axis = 1;       ///< e^{iφ}: turns the lens's frame into the picture's
    double ringRadius = 0;  ///< R, pixels per unit of the frame

    BinaryFrame() = default;
    /// The frame of `lens`, either way round (WithLighterSecond is applied here).
    explicit BinaryFrame(const BinaryLens& lens)
    {
        const BinaryLens lighterSecond = WithLighterSecond(lens);
        const double q = lighterSecond.MassRatio;
        const double s = lighterSecond.Separation;
        m1 = 1 / (1 + q);
        m2 = q / (1 + q);
        origin = s / (1 + q);
        z1 = -s * q / (1 + q) - origin;
        axis = std::polar(1.0, lighterSecond.AngleDegrees * std::numbers::pi / 180);
        ringRadius = lighterSecond.RingRadius;
    }

    /// The lens equation: the source point w = z - m1 / (z̄ - z1) - m2 / (z̄ - z2) that the
    /// lens-plane point z sees.
    Complex Source(Complex z) const
    {
        return z - m1 / (std::conj(z) - z1) - m2 / (std::conj(z) - z2);
    }

    /// The shear γ = m1 / (z̄ - z1)² + m2 / (z̄ - z2)² at z: point masses have no convergence κ
    /// off their own positions, so det J = 1 - |γ|².
    Complex Shear(Complex z) const
    {
        const Complex d1 = std::conj(z) - z1;
        const Complex d2 = std::conj(z) - z2;
        return m1 / (d1 * d1) + m2 / (d2 * d2);
    }

    /// A point of the picture (pixels from the lens centre) in the frame.
    Complex FromPicture(PlanePoint p) const
    {
        return std::conj(axis) * Complex(p.X / ringRadius, p.Y / ringRadius) - origin;
    }

    /// A point of the frame in the picture: pixels from the lens centre.
    PlanePoint ToPicture(Complex z) const
    {
        const Complex p = axis * (z + origin) * ringRadius;
        return {p.real(), p.imag()};
    }
};

}  // namespace lens
