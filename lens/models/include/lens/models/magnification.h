#pragma once

namespace lens {

/// A(u): how much brighter a point source at u ring radii from a point-mass lens looks, its two
/// images together: (u² + 2) / (u √(u² + 4)) (Paczyński 1986). A source right behind the lens
/// (u = 0) is infinitely magnified.
double Magnification(double u);

}  // namespace lens
