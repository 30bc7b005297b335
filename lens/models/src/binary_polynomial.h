#pragma once

// The binary lens's image polynomial, shared by the point-source images and the finite-source
// magnification. Private to the models library.

#include <cstdint>

#include "lens/models/polynomial_roots.h"

namespace lens::detail {

using Quintic = Coefficients<5>;

/// The fifth-degree polynomial whose roots hold the images of the source w (Witt 1990), in a
/// frame with the masses m1, m2 (m1 + m2 = 1) at the real points z1, z2.
Quintic ImagePolynomial(Complex w, double z1, double z2, double m1, double m2);

/// The degree left when leading coefficients vanish against the rest, as when the source sits
/// on a mass and one root runs off to infinity.
std::int32_t EffectiveDegree(const Quintic& p);

}  // namespace lens::detail
