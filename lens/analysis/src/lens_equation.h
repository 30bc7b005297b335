#pragma once

// The lens equation as plain numbers, for the SIMD loops of the ray trace and the magnification
// map (lens_equation-inl.h computes it): the variant is visited once per job, never per ray.

#include <array>
#include <cstddef>

#include "lens/models/lens_model.h"

namespace lens::lens_equation {

/// The point mass: β = θ (1 - R² / |θ|²).
struct PointMassNumbers {
    double RingSquared = 0;
};

/// The singular isothermal sphere: β = θ (1 - R / |θ|).
struct IsothermalNumbers {
    double RingRadius = 0;
};

/// Two point masses: β = θ - Σ m_i R² (θ - θ_i) / |θ - θ_i|², which is Witt (1990)'s
/// w = z - Σ m_i R² / conj(z - z_i) written out in real numbers.
struct BinaryNumbers {
    struct Mass {
        double X = 0;  ///< θ_i, pixels from the lens centre
        double Y = 0;
        double Weight = 0;  ///< m_i R²
    };
    std::array<Mass, 2> Masses{};
};

inline PointMassNumbers NumbersOf(const PointMass& lens)
{
    return {lens.RingRadius * lens.RingRadius};
}

inline IsothermalNumbers NumbersOf(const IsothermalSphere& lens) { return {lens.RingRadius}; }

inline BinaryNumbers NumbersOf(const BinaryLens& lens)
{
    BinaryNumbers numbers;
    const std::array<MassPoint, 2> masses = MassesOf(lens);
    for (std::size_t k = 0; k < masses.size(); ++k) {
        numbers.Masses[k] = {masses[k].Position.X, masses[k].Position.Y,
                             masses[k].Fraction * lens.RingRadius * lens.RingRadius};
    }
    return numbers;
}

}  // namespace lens::lens_equation
