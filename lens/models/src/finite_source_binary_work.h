#pragma once

// The finite-source binary's work on one lens: the point-source images, the shortcuts far from the
// caustics, and the contour integration near them, shared by the files that implement it.

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "binary_polynomial.h"
#include "lens/models/binary_frame.h"
#include "lens/models/binary_lens.h"
#include "lens/models/finite_source_binary.h"

namespace lens {
namespace finite_source {

using detail::Complex;
using detail::Quintic;

inline constexpr double TwoPi = 2 * std::numbers::pi;
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// Im(conj(a) b): twice the signed area of the triangle (0, a, b).
inline double Cross(Complex a, Complex b) { return a.real() * b.imag() - a.imag() * b.real(); }

/// The roots of the image polynomial kept from one solve to the next: a neighbouring source's
/// roots are a few Aberth iterations from its own.
struct RootState {
    std::array<Complex, 5> Roots{};
    std::int32_t Degree = 5;
    bool Warm = false;
};

/// The images of one point source: positions in the lens frame and det J.
struct Images {
    std::array<Complex, 5> Z{};
    std::array<double, 5> Jacobian{};
    std::int32_t Count = 0;
};

/// A polynomial root is an image where the lens equation holds to this (units of R).
inline constexpr double ImageTolerance = BinaryImageTolerance;
/// The fourth and fifth roots are images where both solve the lens equation to this.
inline constexpr double PairTolerance = 1e-10;

/// A contour with more pieces than this unresolved at once gives up (see UniformDisc).
inline constexpr std::int32_t MostUnresolved = 64;

}  // namespace finite_source

using namespace finite_source;

/// The lens in its own frame and the work on it; the methods of FiniteSourceBinary forward here,
/// with every piece of mutable state local to the call.
struct FiniteSourceWork {
    const FiniteSourceBinary& lens;

    double m1() const { return lens.frame_.m1; }
    double m2() const { return lens.frame_.m2; }
    double z1() const { return lens.frame_.z1; }
    double origin() const { return lens.frame_.origin; }

    Complex ToFrame(PlanePoint p) const { return lens.frame_.FromPicture(p); }

    /// κ = m1 / (z̄ - z1)² + m2 / z̄² (the frame's shear): the lens equation has
    /// dw = dz + κ dz̄, and det J = 1 - |κ|².
    Complex Kappa(Complex z) const { return lens.frame_.Shear(z); }

    Complex Residual(Complex z, Complex w) const { return lens.frame_.Source(z) - w; }

    /// Finds the images of w, starting from `state`'s roots. Returns false where the solver gives
    /// no usable roots.
    bool Solve(Complex w, RootState& state, Images& images) const;

    /// Σ 1/|det J| over the images of w: the point source's magnification.
    double PointSource(Complex w, RootState& state) const;

    /// The distance from w to the nearest caustic, less the margin by which the sampled caustic
    /// may miss the true one. Infinite where the lens has no caustics we could compute.
    double CausticDistance(Complex w) const;

    /// Whether every sampled caustic point is farther than `clearance` from the edge of the
    /// disc (centre w, radius rho), inside it or outside.
    bool EdgeClearOfCaustics(Complex w, double rho, double clearance) const;

    /// The disc seen by a point mass of the whole mass at the centre of mass.
    double PointMassStandIn(Complex w, double rho, double accuracy) const;

    /// The hexadecapole approximation of Gould (2008): the point-source magnification A0 at the
    /// centre and its means over four points at radius ρ/2, four at ρ (+) and four at ρ turned by
    /// 45° (×) give the disc's mean as the series A0 + A2ρ²<r²/ρ²> + A4ρ⁴<r⁴/ρ⁴>, whose
    /// coefficients for linear limb darkening are 1/2 (1 - Γ/5) and 1/3 (1 - 11Γ/35) (Gould 2008,
    /// eq. 9; Pejcha & Heyrovský 2009 extend the series).
    double Hexadecapole(Complex w, double rho, double gamma, RootState& state) const;

    // --- Contour integration of a uniform disc ---------------------------------------------

    struct EdgePoint {
        double Theta = 0;
        Images Found;
        RootState Roots;  ///< all five roots, a warm start for a neighbour
        std::array<Complex, 5> Tangent{};  ///< dz/dθ of each image
        bool Usable = false;
        std::int32_t Next = -1;
        std::int32_t Version = 0;
        double Area = 0;   ///< of the piece from this point to the next
        double Error = 0;  ///< and its estimated error
    };

    struct Piece {
        double Area = 0;
        double Error = 0;
    };

    /// The signed area between the chord from 0 to Δ and the cubic Hermite curve with end
    /// tangents d0 and d1 (the tangents scaled to the parameter step), and the parabolas that use
    /// one tangent only: C = Im(d̄0 Δ)/10 + Im(Δ̄ d1)/10 - Im(d̄0 d1)/60, Ca = Im(d̄0 Δ)/6,
    /// Cb = Im(Δ̄ d1)/6. The two parabolas disagree at fourth order in the step where the Hermite
    /// curve errs at fifth; on a circle |C - Ca| is exactly the Hermite curve's error. This is the
    /// role of the parabolic correction and its error terms in Bozza (2010), with first
    /// derivatives only.
    static Piece Bulge(Complex delta, Complex d0, Complex d1)
    {
        const double a = Cross(d0, delta);
        const double b = Cross(delta, d1);
        const double hermite = a / 10 + b / 10 - Cross(d0, d1) / 60;
        return {hermite, std::fabs(hermite - a / 6) + std::fabs(hermite - b / 6)};
    }

    /// The best matching of images `from` to `to` (same count, at most 3) by least total squared
    /// move: written into `order`, its cost returned.
    static double BestOrder(const std::array<Complex, 5>& from,
                            const std::array<std::int32_t, 3>& fromIdx,
                            const std::array<Complex, 5>& to,
                            const std::array<std::int32_t, 3>& toIdx, std::int32_t n,
                            std::array<std::int32_t, 3>& order)
    {
        std::array<std::int32_t, 3> perm{0, 1, 2};
        double best = std::numeric_limits<double>::infinity();
        order = perm;
        do {
            double cost = 0;
            for (std::int32_t k = 0; k < n; ++k) {
                cost += std::norm(
                    from[static_cast<std::size_t>(fromIdx[static_cast<std::size_t>(k)])] -
                    to[static_cast<std::size_t>(
                        toIdx[static_cast<std::size_t>(perm[static_cast<std::size_t>(k)])])]);
            }
            if (cost < best) {
                best = cost;
                order = perm;
            }
        } while (std::next_permutation(perm.begin(), perm.begin() + n));
        return best;
    }

    struct Split {
        std::array<std::int32_t, 3> Plus{};
        std::array<std::int32_t, 3> Minus{};
        std::int32_t PlusCount = 0;
        std::int32_t MinusCount = 0;
    };

    static Split SplitByParity(const Images& images)
    {
        Split split;
        for (std::int32_t k = 0; k < images.Count; ++k) {
            if (images.Jacobian[static_cast<std::size_t>(k)] > 0) {
                if (split.PlusCount < 3) {
                    split.Plus[static_cast<std::size_t>(split.PlusCount++)] = k;
                }
            } else if (split.MinusCount < 3) {
                split.Minus[static_cast<std::size_t>(split.MinusCount++)] = k;
            }
        }
        return split;
    }

    /// The piece of the images' boundaries between two neighbouring edge points. Each image
    /// continues into the nearest of its parity; its boundary contributes p ∫ ½ Im(z̄ dz), p its
    /// parity, which sums every image's area whichever way its boundary runs. Where a pair of
    /// images is born or dies between the points (the edge crossing a caustic), the + and - parts
    /// of one image's boundary meet on the critical curve: the link between the pair closes it.
    Piece Integrate(const EdgePoint& a, const EdgePoint& b) const;

    /// Solves the images at the edge point θ of the disc (centre w0, radius r), warm from
    /// `state`. An edge point whose images do not come out as n - 1 of one parity and n of the
    /// other (n = 2 or 3: the binary's 3 or 5 images; one of each for a point mass) is moved by
    /// `nudge` and tried again, three times at most; then it is marked unusable, and the pieces
    /// beside it count as unresolved until points placed around it settle them.
    void Place(EdgePoint& point, double theta, double nudge, Complex w0, double r,
               RootState& state) const;

    /// Adds to the sorted start angles (within [Turn, Turn + 2π)) those where the sampled
    /// caustics cross the edge of the disc, and the midpoints between neighbouring crossings: an
    /// image pair that lives only over a short arc of the edge, where a cusp's tip pokes across
    /// it, could otherwise fall between two edge points with nothing in the error estimates to
    /// show it.
    void AddCausticCrossings(Complex w0, double r, std::vector<double>& angles) const;

    /// The magnified area of the uniform disc (centre w0, radius r) over its own area πr², to
    /// the relative accuracy `accuracy`: edge points are added where the error estimate is
    /// largest until the estimates sum below it, or MaxEdgePoints are placed; then the sum so
    /// far is returned, its error possibly above the accuracy asked. A contour left with images
    /// it cannot match (MostUnresolved pieces at once, or any at the cap), a magnification below
    /// 0.9 or an error estimate a hundred times the accuracy hands over to the point mass of the
    /// whole mass for a disc as large as the binary, else to the hexadecapole.
    double UniformDisc(Complex w0, double r, double accuracy) const;

    /// A limb-darkened disc as a sum of uniform discs, as the annuli of Bozza et al. (2018).
    /// With s = r²/ρ², the brightness I(s) = 1 - Γ + 3/2 Γ √(1 - s) (mean one) and M(s) the
    /// magnification of the uniform disc of radius ρ√s, the magnified flux ∫ I d(s M) is,
    /// integrated by parts, I(1) M(1) - ∫ s M(s) I'(s) ds; with I'(s) = -3/4 Γ / √(1 - s) and
    /// s = 1 - v² it becomes
    ///     A = (1 - Γ) M(1) + 3/2 Γ ∫₀¹ (1 - v²) M(1 - v²) dv,
    /// the limb's steep brightness gone from the integrand, which is as smooth as the uniform
    /// discs' magnification. Simpson panels in v are halved where their error estimate (the
    /// change from a panel to its two halves: Richardson's fifteenth of it would trust a
    /// smoothness that a source near a cusp, M ∝ 1/√s, lacks) is largest, until the estimates
    /// sum below half the accuracy or MaxAnnuli discs are used.
    double LimbDarkenedDisc(Complex w0, double accuracy) const;

    double Contour(Complex w0, double accuracy) const;

    /// The magnification of the disc at w, by the cheapest method good to the accuracy.
    ///
    /// The test: near a caustic at distance d the point-source magnification has a part that
    /// grows as d^{-p}, p = 1/2 by a fold and up to 1 by a cusp, and is smooth elsewhere. Its
    /// Taylor series about the disc's centre has terms (x/d)^n of that part at most, n-th order
    /// ones averaging over the disc to <(x/ρ)^n> (ρ/d)^n: 1/4 for n = 2, 1/8 for n = 4 and 5/64
    /// for n = 6, the odd ones to zero. So the point source errs by at most (ρ/d)²/4 / (1 -
    /// (ρ/d)²) of the magnification, and the hexadecapole, which also absorbs part of the sixth
    /// order in its coefficients, by about (ρ/d)⁶/10. We use them where four times those bounds
    /// (the series is a model, not a proof) are within the accuracy, with d the distance to the
    /// sampled caustic less the sampling's margin: d > 32 ρ for the point source and d > 2.7 ρ
    /// for the hexadecapole at 10⁻³; d > 316 ρ and 5.9 ρ at 10⁻⁵. Elsewhere the contour.
    double At(Complex w, RootState& state, FiniteSourceMethod& method) const;
};

}  // namespace lens
