#pragma once

namespace lens::events {

/// The source is a point for a finite source this far from the lens (in source radii) and
/// beyond, with the disc's quadrupole as a correction (see FiniteSourceMagnification).
inline constexpr double FiniteSourceReach = 10;

/// A point source at distance u (in ring radii) from a point lens: A = (u² + 2)/(u √(u² + 4))
/// (Paczyński 1986). Infinite at u = 0.
double PointSourceMagnification(double u);

/// dA/du of PointSourceMagnification: −8/(u² (u² + 4)^(3/2)).
double PointSourceMagnificationSlope(double u);

/// A disc of radius rho centred at distance u from a point lens, its brightness falling to the
/// limb by the linear law in Γ = `limbDarkening` (0: a uniform disc; I(r) = Ī [1 − Γ (1 − (3/2)
/// √(1 − r²/ρ²))], Yoo et al. 2004). Within FiniteSourceReach · rho of the lens it is the exact
/// integral (Witt & Mao 1994, as the one-dimensional integral of Lee et al. 2009), to about
/// 10⁻⁸ relative; farther out, the point source with the disc's quadrupole (Gould 2008), which
/// errs there by less than 5·10⁻⁶ relative.
double FiniteSourceMagnification(double u, double rho, double limbDarkening);

/// The exact integral FiniteSourceMagnification uses near the lens, at any distance.
double DiscMagnification(double u, double rho, double limbDarkening);

/// The point source with the disc's quadrupole, which FiniteSourceMagnification uses far from
/// the lens.
double FarDiscMagnification(double u, double rho, double limbDarkening);

}  // namespace lens::events
