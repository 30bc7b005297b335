#pragma once

#include "lens/models/lens_model.h"

namespace lens {

// The ranges every way of choosing a lens keeps to (the command line, the menu, the settings
// window, the mass keys), and the named lenses they offer. They live with the models, so one
// change of range reaches every caller.

/// R, the ring radius, in pixels: from a lens barely wider than a body pixel to one that fills
/// the designed picture.
inline constexpr double MinRingRadius = 5;
inline constexpr double MaxRingRadius = 200;

/// q = m2 / m1 of a binary: down to a planet of a hundred thousandth of its star's mass, up to
/// equal masses (a larger ratio names the masses the other way round).
inline constexpr double MinMassRatio = 1e-5;
inline constexpr double MaxMassRatio = 1;

/// s, a binary's separation in units of R: from well inside the close topology to well beyond
/// the wide one.
inline constexpr double MinSeparation = 0.2;
inline constexpr double MaxSeparation = 5;

/// A planet of a thousandth of its star's mass at 1.2 R: a wide binary whose planetary caustic
/// stands apart from the small central one (Chung et al. 2005).
inline constexpr BinaryLens PlanetLens(double ringRadius, double angleDegrees = 0)
{
    return BinaryLens{ringRadius, 0.001, 1.2, angleDegrees};
}

/// Two equal stars at R: the intermediate topology, one six-cusp caustic.
inline constexpr BinaryLens BinaryStarLens(double ringRadius, double angleDegrees = 0)
{
    return BinaryLens{ringRadius, 1, 1, angleDegrees};
}

}  // namespace lens
