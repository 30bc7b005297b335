#include "lens/models/finite_source_binary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <tuple>
#include <utility>

#include "binary_polynomial.h"
#include "lens/models/binary_frame.h"
#include "lens/models/binary_lens.h"

namespace lens {

namespace {

using detail::Complex;
using detail::Quintic;

constexpr double TwoPi = 2 * std::numbers::pi;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// Im(conj(a) b): twice the signed area of the triangle (0, a, b).
double Cross(Complex a, Complex b) { return a.real() * b.imag() - a.imag() * b.real(); }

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
constexpr double ImageTolerance = BinaryImageTolerance;
/// The fourth and fifth roots are images where both solve the lens equation to this.
constexpr double PairTolerance = 1e-10;

/// A contour with more pieces than this unresolved at once gives up (see UniformDisc).
constexpr std::int32_t MostUnresolved = 64;

}  // namespace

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
    bool Solve(Complex w, RootState& state, Images& images) const
    {
        images.Count = 0;
        if (lens.pointMass_) {
            // z = w/2 (1 ± √(1 + 4/|w|²)); none for a source right behind the lens, whose image
            // is the whole ring.
            const double u2 = std::norm(w);
            if (!(u2 > 0)) {
                return false;
            }
            const double root = std::sqrt(1 + 4 / u2);
            images.Z = {w * ((1 + root) / 2), w * ((1 - root) / 2)};
            images.Count = 2;
            for (std::size_t k = 0; k < 2; ++k) {
                images.Jacobian[k] = 1 - std::norm(Kappa(images.Z[k]));
            }
            return true;
        }
        const Quintic p = detail::ImagePolynomial(w, z1(), lens.frame_.z2, m1(), m2());
        const std::int32_t degree = detail::EffectiveDegree(p);
        if (degree < 1) {
            state.Warm = false;
            return false;
        }
        std::array<Complex, 5> roots = state.Roots;
        bool settled = false;
        if (state.Warm && degree == state.Degree) {
            settled = detail::AberthRefine<5>(p, degree, roots, 40);
        }
        if (!settled) {
            detail::SpreadStarts<5>(p, degree, roots);
            settled = detail::AberthRefine<5>(p, degree, roots, 200);
        }
        state.Roots = roots;
        state.Degree = degree;
        state.Warm = settled;

        std::array<std::pair<double, Complex>, 5> kept{};
        for (std::int32_t k = 0; k < degree; ++k) {
            Complex z = roots[static_cast<std::size_t>(k)];
            double residual = std::abs(Residual(z, w));
            // Newton steps on the lens equation itself polish a root the polynomial's rounding
            // left short; a step is kept only where it helps.
            for (std::int32_t step = 0; step < 3 && residual < 1e-4 && residual > 0; ++step) {
                const Complex f = Residual(z, w);
                const Complex kappa = Kappa(z);
                const Complex next = z + (kappa * std::conj(f) - f) / (1 - std::norm(kappa));
                const double nextResidual = std::abs(Residual(next, w));
                if (!(nextResidual < residual)) {
                    break;
                }
                z = next;
                residual = nextResidual;
            }
            kept[static_cast<std::size_t>(k)] = {residual, z};
        }
        for (auto k = static_cast<std::size_t>(std::max(degree, 0)); k < kept.size(); ++k) {
            kept[k].first = std::numeric_limits<double>::infinity();
        }
        std::sort(kept.begin(), kept.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // A root that is no image may polish on to an image another root holds already: each
        // image once, the best polished kept.
        for (std::size_t k = 1; k < kept.size(); ++k) {
            for (std::size_t j = 0; j < k; ++j) {
                if (std::isfinite(kept[k].first) && std::isfinite(kept[j].first) &&
                    std::abs(kept[k].second - kept[j].second) <=
                        1e-10 * (1 + std::abs(kept[j].second))) {
                    kept[k].first = std::numeric_limits<double>::infinity();
                }
            }
        }
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // A binary has three images or five. The best three are images where the lens equation
        // holds to the point-source solver's tolerance; the other two make a pair only where
        // both polish to rounding or sit far from the critical curves: beside a caustic,
        // outside it, two roots that are no images (complex solutions of the real lens
        // equation) solve it to about their distance from the caustic, and taken for images
        // they would add a pair across the image boundary.
        std::int32_t count = 0;
        const std::int32_t least = lens.pointMass_ ? degree : std::min<std::int32_t>(3, degree);
        while (count < least && kept[static_cast<std::size_t>(count)].first <= ImageTolerance) {
            ++count;
        }
        if (count == 3 && degree == 5) {
            // Such false roots lie on the critical curve's side, where det J is small; images
            // beside a mass, whose roots the polynomial places less well, are far from it.
            const auto clear = [this, &kept](std::size_t k) {
                return kept[k].first <= PairTolerance ||
                       (kept[k].first <= ImageTolerance &&
                        std::fabs(1 - std::norm(Kappa(kept[k].second))) > 0.1);
            };
            if (clear(3) && clear(4)) {
                count = 5;
            }
        }
        for (std::int32_t k = 0; k < count; ++k) {
            const Complex z = kept[static_cast<std::size_t>(k)].second;
            images.Z[static_cast<std::size_t>(k)] = z;
            images.Jacobian[static_cast<std::size_t>(k)] = 1 - std::norm(Kappa(z));
        }
        images.Count = count;
        return count > 0;
    }

    /// Σ 1/|det J| over the images of w: the point source's magnification.
    double PointSource(Complex w, RootState& state) const
    {
        Images images;
        if (!Solve(w, state, images)) {
            return NaN;
        }
        double total = 0;
        for (std::int32_t k = 0; k < images.Count; ++k) {
            total += 1 / std::fabs(images.Jacobian[static_cast<std::size_t>(k)]);
        }
        return total;
    }

    /// The distance from w to the nearest caustic, less the margin by which the sampled caustic
    /// may miss the true one. Infinite where the lens has no caustics we could compute.
    double CausticDistance(Complex w) const
    {
        const double x = w.real();
        const double y = w.imag();
        double best = std::numeric_limits<double>::infinity();
        for (const FiniteSourceBinary::CausticBlock& block : lens.blocks_) {
            const double dx = std::max({block.MinX - x, 0.0, x - block.MaxX});
            const double dy = std::max({block.MinY - y, 0.0, y - block.MaxY});
            if (std::sqrt(dx * dx + dy * dy) - block.Margin >= best) {
                continue;
            }
            for (std::int32_t k = block.First; k < block.Last; ++k) {
                const auto i = static_cast<std::size_t>(k);
                const double ax = lens.causticX_[i];
                const double ay = lens.causticY_[i];
                const double bx = lens.causticX_[i + 1];
                const double by = lens.causticY_[i + 1];
                if (std::isnan(ax) || std::isnan(bx)) {
                    continue;
                }
                const double ex = bx - ax;
                const double ey = by - ay;
                const double length2 = ex * ex + ey * ey;
                double t = length2 > 0 ? ((x - ax) * ex + (y - ay) * ey) / length2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                const double px = ax + t * ex - x;
                const double py = ay + t * ey - y;
                best = std::min(best, std::sqrt(px * px + py * py) - block.Margin);
            }
        }
        return best;
    }

    /// Whether every sampled caustic point is farther than `clearance` from the edge of the
    /// disc (centre w, radius rho), inside it or outside.
    bool EdgeClearOfCaustics(Complex w, double rho, double clearance) const
    {
        for (const FiniteSourceBinary::CausticBlock& block : lens.blocks_) {
            const double dx = std::max({block.MinX - w.real(), 0.0, w.real() - block.MaxX});
            const double dy = std::max({block.MinY - w.imag(), 0.0, w.imag() - block.MaxY});
            const double nearest = std::sqrt(dx * dx + dy * dy);
            const double fx =
                std::max(std::fabs(block.MinX - w.real()), std::fabs(block.MaxX - w.real()));
            const double fy =
                std::max(std::fabs(block.MinY - w.imag()), std::fabs(block.MaxY - w.imag()));
            const double farthest = std::sqrt(fx * fx + fy * fy);
            const double band = clearance + block.Margin;
            if (farthest < rho - band || nearest > rho + band) {
                continue;
            }
            for (std::int32_t k = block.First; k <= block.Last; ++k) {
                const auto i = static_cast<std::size_t>(k);
                const double r =
                    std::hypot(lens.causticX_[i] - w.real(), lens.causticY_[i] - w.imag());
                if (std::fabs(r - rho) <= band) {
                    return false;
                }
            }
        }
        return true;
    }

    /// The disc seen by a point mass of the whole mass at the centre of mass.
    double PointMassStandIn(Complex w, double rho, double accuracy) const
    {
        const FiniteSourceBinary pointMass(BinaryLens{1, 1, 0, 0}, {rho, lens.gamma_}, accuracy);
        const Complex fromCentre = w + origin();
        return pointMass.MagnificationAt({fromCentre.real(), fromCentre.imag()});
    }

    /// The hexadecapole approximation of Gould (2008): the point-source magnification A0 at the
    /// centre and its means over four points at radius ρ/2, four at ρ (+) and four at ρ turned by
    /// 45° (×) give the disc's mean as the series A0 + A2ρ²<r²/ρ²> + A4ρ⁴<r⁴/ρ⁴>, whose
    /// coefficients for linear limb darkening are 1/2 (1 - Γ/5) and 1/3 (1 - 11Γ/35) (Gould 2008,
    /// eq. 9; Pejcha & Heyrovský 2009 extend the series).
    double Hexadecapole(Complex w, double rho, double gamma, RootState& state) const
    {
        const double a0 = PointSource(w, state);
        const auto ring = [&](double radius, double turn) {
            double sum = 0;
            for (std::int32_t j = 0; j < 4; ++j) {
                sum += PointSource(w + std::polar(radius, turn + j * std::numbers::pi / 2), state);
            }
            return sum / 4 - a0;
        };
        const double half = ring(rho / 2, 0);
        const double plus = ring(rho, 0);
        const double cross = ring(rho, std::numbers::pi / 4);
        const double a2 = (16 * half - plus) / 3;  // A2 ρ²
        const double a4 = (plus + cross) / 2 - a2;  // A4 ρ⁴
        return a0 + a2 / 2 * (1 - gamma / 5) + a4 / 3 * (1 - 11 * gamma / 35);
    }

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
    Piece Integrate(const EdgePoint& a, const EdgePoint& b) const
    {
        constexpr double Unresolved = std::numeric_limits<double>::infinity();
        if (!a.Usable || !b.Usable) {
            return {0, Unresolved};
        }
        const double step = b.Theta - a.Theta;
        const Split sa = SplitByParity(a.Found);
        const Split sb = SplitByParity(b.Found);
        Piece piece;
        const auto track = [&](std::int32_t ia, std::int32_t ib, double parity) {
            const Complex za = a.Found.Z[static_cast<std::size_t>(ia)];
            const Complex zb = b.Found.Z[static_cast<std::size_t>(ib)];
            const Complex delta = zb - za;
            Complex d0 = step * a.Tangent[static_cast<std::size_t>(ia)];
            Complex d1 = step * b.Tangent[static_cast<std::size_t>(ib)];
            const double length = std::abs(delta);
            if (std::abs(d0) > 3 * length || std::abs(d1) > 3 * length) {
                // Beside a critical curve z(θ) goes as a square root, and dz/dθ is no guide to
                // the step: the curve's directions alone, each tangent as long as the chord.
                d0 = std::abs(d0) > 0 ? d0 * (length / std::abs(d0)) : Complex(0);
                d1 = std::abs(d1) > 0 ? d1 * (length / std::abs(d1)) : Complex(0);
            }
            const Piece bulge = Bulge(delta, d0, d1);
            // Im(z̄a zb) as Im(z̄a (zb - za)): the same number, without the rounding of two large
            // products for an image far from the origin.
            piece.Area += parity * (Cross(za, delta) / 2 + bulge.Area);
            piece.Error += bulge.Error;
        };
        // The link from image `from` to image `to` over the critical curve: a straight chord
        // bent by the directions in which the boundary leaves `from` and reaches `to`.
        const auto link = [&](Complex from, Complex leave, Complex to, Complex reach) {
            const Complex delta = to - from;
            const double length = std::abs(delta);
            const auto unit = [](Complex v) {
                return std::abs(v) > 0 ? v / std::abs(v) : Complex(0);
            };
            const Piece bulge = Bulge(delta, length * unit(leave), length * unit(reach));
            piece.Area += Cross(from, delta) / 2 + bulge.Area;
            piece.Error += std::fabs(bulge.Area) + bulge.Error;
        };

        if (sa.PlusCount == sb.PlusCount && sa.MinusCount == sb.MinusCount) {
            std::array<std::int32_t, 3> order{};
            BestOrder(a.Found.Z, sa.Plus, b.Found.Z, sb.Plus, sa.PlusCount, order);
            for (std::int32_t k = 0; k < sa.PlusCount; ++k) {
                track(sa.Plus[static_cast<std::size_t>(k)],
                      sb.Plus[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])], 1);
            }
            BestOrder(a.Found.Z, sa.Minus, b.Found.Z, sb.Minus, sa.MinusCount, order);
            for (std::int32_t k = 0; k < sa.MinusCount; ++k) {
                track(sa.Minus[static_cast<std::size_t>(k)],
                      sb.Minus[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])], -1);
            }
            return piece;
        }
        const bool born = sb.PlusCount == sa.PlusCount + 1 && sb.MinusCount == sa.MinusCount + 1;
        const bool dies = sa.PlusCount == sb.PlusCount + 1 && sa.MinusCount == sb.MinusCount + 1;
        if (!born && !dies) {
            return {0, Unresolved};
        }
        // The side with the pair: try each (+, -) pair as the new one, the rest matched.
        const EdgePoint& many = born ? b : a;
        const EdgePoint& few = born ? a : b;
        const Split& sMany = born ? sb : sa;
        const Split& sFew = born ? sa : sb;
        double bestCost = std::numeric_limits<double>::infinity();
        std::int32_t bestPlus = 0;
        std::int32_t bestMinus = 0;
        std::array<std::int32_t, 3> bestPlusOrder{};
        std::array<std::int32_t, 3> bestMinusOrder{};
        std::array<std::int32_t, 3> restPlus{};
        std::array<std::int32_t, 3> restMinus{};
        std::array<std::int32_t, 3> keptPlus{};
        std::array<std::int32_t, 3> keptMinus{};
        for (std::int32_t i = 0; i < sMany.PlusCount; ++i) {
            for (std::int32_t j = 0; j < sMany.MinusCount; ++j) {
                std::int32_t np = 0;
                for (std::int32_t k = 0; k < sMany.PlusCount; ++k) {
                    if (k != i) {
                        restPlus[static_cast<std::size_t>(np++)] =
                            sMany.Plus[static_cast<std::size_t>(k)];
                    }
                }
                std::int32_t nm = 0;
                for (std::int32_t k = 0; k < sMany.MinusCount; ++k) {
                    if (k != j) {
                        restMinus[static_cast<std::size_t>(nm++)] =
                            sMany.Minus[static_cast<std::size_t>(k)];
                    }
                }
                std::array<std::int32_t, 3> plusOrder{};
                std::array<std::int32_t, 3> minusOrder{};
                const Complex pairPlus =
                    many.Found.Z[static_cast<std::size_t>(sMany.Plus[static_cast<std::size_t>(i)])];
                const Complex pairMinus =
                    many.Found
                        .Z[static_cast<std::size_t>(sMany.Minus[static_cast<std::size_t>(j)])];
                const double cost =
                    BestOrder(few.Found.Z, sFew.Plus, many.Found.Z, restPlus, np, plusOrder) +
                    BestOrder(few.Found.Z, sFew.Minus, many.Found.Z, restMinus, nm, minusOrder) +
                    std::norm(pairPlus - pairMinus);
                if (cost < bestCost) {
                    bestCost = cost;
                    bestPlus = i;
                    bestMinus = j;
                    bestPlusOrder = plusOrder;
                    bestMinusOrder = minusOrder;
                    keptPlus = restPlus;
                    keptMinus = restMinus;
                }
            }
        }
        for (std::int32_t k = 0; k < sFew.PlusCount; ++k) {
            const std::int32_t f = sFew.Plus[static_cast<std::size_t>(k)];
            const std::int32_t m =
                keptPlus[static_cast<std::size_t>(bestPlusOrder[static_cast<std::size_t>(k)])];
            born ? track(f, m, 1) : track(m, f, 1);
        }
        for (std::int32_t k = 0; k < sFew.MinusCount; ++k) {
            const std::int32_t f = sFew.Minus[static_cast<std::size_t>(k)];
            const std::int32_t m =
                keptMinus[static_cast<std::size_t>(bestMinusOrder[static_cast<std::size_t>(k)])];
            born ? track(f, m, -1) : track(m, f, -1);
        }
        const auto ip = static_cast<std::size_t>(sMany.Plus[static_cast<std::size_t>(bestPlus)]);
        const auto im = static_cast<std::size_t>(sMany.Minus[static_cast<std::size_t>(bestMinus)]);
        const Complex plus = many.Found.Z[ip];
        const Complex minus = many.Found.Z[im];
        if (born) {
            // Born after a: the boundary runs back along the - image to the critical curve and
            // out along the + image. Going back, the - image moves against its tangent.
            link(minus, -many.Tangent[im], plus, many.Tangent[ip]);
        } else {
            // Dies before b: the + image runs on to the critical curve and back along the -.
            link(plus, many.Tangent[ip], minus, -many.Tangent[im]);
        }
        return piece;
    }

    /// Solves the images at the edge point θ of the disc (centre w0, radius r), warm from
    /// `state`. An edge point whose images do not come out as n - 1 of one parity and n of the
    /// other (n = 2 or 3: the binary's 3 or 5 images; one of each for a point mass) is moved by
    /// `nudge` and tried again, three times at most; then it is marked unusable, and the pieces
    /// beside it count as unresolved until points placed around it settle them.
    void Place(EdgePoint& point, double theta, double nudge, Complex w0, double r,
               RootState& state) const
    {
        for (std::int32_t attempt = 0; attempt < 4; ++attempt) {
            const double t = theta + attempt * nudge;
            const Complex edge = std::polar(1.0, t);
            const Complex w = w0 + r * edge;
            if (attempt > 0) {
                state.Warm = false;
            }
            point.Theta = t;
            const bool solved = Solve(w, state, point.Found);
            point.Roots = state;
            if (!solved) {
                continue;
            }
            // A binary's images: one more of negative parity than of positive; a point mass's:
            // one of each.
            const std::int32_t excess = lens.pointMass_ ? 0 : 1;
            const auto consistent = [&] {
                const Split split = SplitByParity(point.Found);
                return split.MinusCount == split.PlusCount + excess &&
                       split.PlusCount + split.MinusCount == point.Found.Count;
            };
            if (!consistent() && point.Found.Count == 5) {
                // Five that cannot be a binary's images: the two least sure were no pair.
                point.Found.Count = 3;
            }
            if (!consistent()) {
                continue;
            }
            // dz/dθ from dw = dz + κ dz̄ with dw = i r e^{iθ}: dz = (dw - κ conj(dw)) / det J.
            const Complex dw = Complex(0, r) * edge;
            for (std::int32_t k = 0; k < point.Found.Count; ++k) {
                const auto i = static_cast<std::size_t>(k);
                const Complex kappa = Kappa(point.Found.Z[i]);
                point.Tangent[i] = (dw - kappa * std::conj(dw)) / point.Found.Jacobian[i];
            }
            point.Usable = true;
            return;
        }
        point.Usable = false;
    }

    /// Adds to the sorted start angles (within [Turn, Turn + 2π)) those where the sampled
    /// caustics cross the edge of the disc, and the midpoints between neighbouring crossings: an
    /// image pair that lives only over a short arc of the edge, where a cusp's tip pokes across
    /// it, could otherwise fall between two edge points with nothing in the error estimates to
    /// show it.
    void AddCausticCrossings(Complex w0, double r, std::vector<double>& angles) const
    {
        const double turn = angles.front();
        std::vector<double> crossings;
        constexpr std::size_t MostCrossings = 256;
        for (const FiniteSourceBinary::CausticBlock& block : lens.blocks_) {
            if (block.MinX > w0.real() + r || block.MaxX < w0.real() - r ||
                block.MinY > w0.imag() + r || block.MaxY < w0.imag() - r) {
                continue;
            }
            for (std::int32_t k = block.First; k < block.Last; ++k) {
                const auto i = static_cast<std::size_t>(k);
                const Complex a(lens.causticX_[i] - w0.real(), lens.causticY_[i] - w0.imag());
                const Complex b(lens.causticX_[i + 1] - w0.real(),
                                lens.causticY_[i + 1] - w0.imag());
                // |a + t (b - a)|² = r², t in [0, 1].
                const Complex e = b - a;
                const double qa = std::norm(e);
                const double qb = 2 * (a.real() * e.real() + a.imag() * e.imag());
                const double qc = std::norm(a) - r * r;
                const double discriminant = qb * qb - 4 * qa * qc;
                if (!(qa > 0) || !(discriminant >= 0)) {
                    continue;
                }
                for (const double sign : {-1.0, 1.0}) {
                    const double t = (-qb + sign * std::sqrt(discriminant)) / (2 * qa);
                    if (t >= 0 && t <= 1 && crossings.size() < MostCrossings) {
                        const Complex p = a + t * e;
                        double angle = std::atan2(p.imag(), p.real());
                        while (angle < turn) {
                            angle += TwoPi;
                        }
                        while (angle >= turn + TwoPi) {
                            angle -= TwoPi;
                        }
                        crossings.push_back(angle);
                    }
                }
            }
        }
        if (crossings.empty()) {
            return;
        }
        std::sort(crossings.begin(), crossings.end());
        const std::size_t n = crossings.size();
        for (std::size_t k = 0; k < n; ++k) {
            angles.push_back(crossings[k]);
            const double next = k + 1 < n ? crossings[k + 1] : crossings[0] + TwoPi;
            double middle = (crossings[k] + next) / 2;
            if (middle >= turn + TwoPi) {
                middle -= TwoPi;
            }
            angles.push_back(middle);
        }
        std::sort(angles.begin(), angles.end());
        // No two start points closer than a hair.
        std::vector<double> kept;
        for (const double angle : angles) {
            if (kept.empty() || angle - kept.back() > 1e-9) {
                kept.push_back(angle);
            }
        }
        angles = std::move(kept);
    }

    /// The magnified area of the uniform disc (centre w0, radius r) over its own area πr², to
    /// the relative accuracy `accuracy`: edge points are added where the error estimate is
    /// largest until the estimates sum below it, or MaxEdgePoints are placed; then the sum so
    /// far is returned, its error possibly above the accuracy asked. A contour left with images
    /// it cannot match (MostUnresolved pieces at once, or any at the cap), a magnification below
    /// 0.9 or an error estimate a hundred times the accuracy hands over to the point mass of the
    /// whole mass for a disc as large as the binary, else to the hexadecapole.
    double UniformDisc(Complex w0, double r, double accuracy) const
    {
        // Sixteen points on the edge make a circle-like image good to about 10⁻⁴ with the
        // Hermite curves, but the error estimates need a few more before they can be trusted
        // on long arcs; more start points for finer accuracy, so that a caustic's tip crossing
        // the edge between two of them is rarely missed.
        const auto initial = static_cast<std::int32_t>(
            std::clamp(24 * std::pow(1e-3 / accuracy, 0.25), 24.0, 128.0));
        // Turned off the axes, so that no edge point sits on the lens axis, where the symmetric
        // lenses' cusps are.
        constexpr double Turn = 0.3;
        std::vector<double> angles;
        for (std::int32_t k = 0; k < initial; ++k) {
            angles.push_back(Turn + TwoPi * k / initial);
        }
        AddCausticCrossings(w0, r, angles);
        std::vector<EdgePoint> points;
        points.reserve(angles.size() * 4);
        RootState state;
        const auto count0 = static_cast<std::int32_t>(angles.size());
        for (std::int32_t k = 0; k < count0; ++k) {
            EdgePoint point;
            Place(point, angles[static_cast<std::size_t>(k)], 1e-10, w0, r, state);
            point.Next = k + 1 < count0 ? k + 1 : 0;
            points.push_back(point);
        }
        using Entry = std::tuple<double, std::int32_t, std::int32_t>;
        std::priority_queue<Entry> largest;
        double error = 0;             // the sum of the pieces' finite errors
        std::int32_t unresolved = 0;  // pieces whose images could not be matched
        const auto forget = [&](const EdgePoint& a) {
            if (std::isfinite(a.Error)) {
                error -= a.Error;
            } else {
                --unresolved;
            }
        };
        const auto count = [&](const EdgePoint& a) {
            if (std::isfinite(a.Error)) {
                error += a.Error;
            } else {
                ++unresolved;
            }
        };
        const auto update = [&](std::int32_t k) {
            EdgePoint& a = points[static_cast<std::size_t>(k)];
            EdgePoint b = points[static_cast<std::size_t>(a.Next)];
            if (b.Theta <= a.Theta) {
                b.Theta += TwoPi;
            }
            const Piece piece = Integrate(a, b);
            a.Area = piece.Area;
            a.Error = piece.Error;
            count(a);
            ++a.Version;
            largest.emplace(piece.Error, k, a.Version);
        };
        for (std::int32_t k = 0; k < count0; ++k) {
            update(k);
        }
        double area = 0;
        for (const EdgePoint& p : points) {
            area += p.Area;
        }
        while (!largest.empty() && static_cast<std::int32_t>(points.size()) < MaxEdgePoints) {
            if (unresolved == 0 && error <= accuracy * std::fabs(area)) {
                break;
            }
            if (unresolved > MostUnresolved) {
                // Each caustic the edge crosses leaves a piece or two unresolved until points
                // close in on it; this many at once are images the solver cannot tell apart
                // here, and more points will not mend that.
                break;
            }
            const auto [pieceError, k, version] = largest.top();
            largest.pop();
            if (version != points[static_cast<std::size_t>(k)].Version) {
                continue;
            }
            const std::int32_t next = points[static_cast<std::size_t>(k)].Next;
            const double start = points[static_cast<std::size_t>(k)].Theta;
            double end = points[static_cast<std::size_t>(next)].Theta;
            if (end <= start) {
                end += TwoPi;
            }
            if (!(end - start > 1e-11)) {
                // Too short to split: what it holds is as good as it gets.
                forget(points[static_cast<std::size_t>(k)]);
                points[static_cast<std::size_t>(k)].Error = 0;
                continue;
            }
            EdgePoint middle;
            // Warm from the neighbour's roots, a step away.
            RootState warm = points[static_cast<std::size_t>(k)].Roots;
            Place(middle, (start + end) / 2, (end - start) / 16, w0, r, warm);
            middle.Next = next;
            const auto m = static_cast<std::int32_t>(points.size());
            points.push_back(middle);
            EdgePoint& left = points[static_cast<std::size_t>(k)];
            forget(left);
            area -= left.Area;
            left.Next = m;
            update(k);
            update(m);
            area +=
                points[static_cast<std::size_t>(k)].Area + points[static_cast<std::size_t>(m)].Area;
        }
        // Sum afresh: the running sum drifts by rounding.
        double total = 0;
        for (const EdgePoint& p : points) {
            total += p.Area;
        }
        const double magnification = total / (std::numbers::pi * r * r);
        // A disc's magnification is at least one: lenses of positive mass always show an image
        // at least as bright as the source (Schneider 1984).
        if (unresolved > 0 || !(magnification > 1 - 0.1) ||
            !(error <= std::max(0.1, 100 * accuracy) * std::fabs(area))) {
            // Out of edge points with images still unmatched or the error far above the
            // accuracy: for a disc as large as the binary, the point mass of the whole mass;
            // else the hexadecapole.
            if (!lens.pointMass_ && r >= std::max(lens.separation_, 0.1)) {
                return PointMassStandIn(w0, r, accuracy);
            }
            RootState fresh;
            return std::max(1.0, Hexadecapole(w0, r, 0, fresh));
        }
        return magnification;
    }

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
    double LimbDarkenedDisc(Complex w0, double accuracy) const
    {
        const double gamma = lens.gamma_;
        const double rho = lens.rho_;
        const double uniformAccuracy = accuracy / 2;
        std::int32_t discs = 0;
        // (1 - v²) M(1 - v²): the disc of radius ρ √(1 - v²), nothing at v = 1.
        const auto integrand = [&](double v) {
            const double s = 1 - v * v;
            if (!(s > 0)) {
                return 0.0;
            }
            ++discs;
            return s * UniformDisc(w0, rho * std::sqrt(s), uniformAccuracy);
        };
        struct Panel {
            double A, B, Fa, Fm, Fb, Simpson;
        };
        const auto simpson = [](double a, double b, double fa, double fm, double fb) {
            return (b - a) / 6 * (fa + 4 * fm + fb);
        };
        const double f0 = integrand(0);  // v = 0: the whole disc, M(1)
        const double edge = f0;
        std::vector<Panel> panels{{0, 1, f0, integrand(0.5), 0, 0}};
        for (Panel& p : panels) {
            p.Simpson = simpson(p.A, p.B, p.Fa, p.Fm, p.Fb);
        }
        // A panel's halves, and the error estimate of replacing it by them.
        const auto halve = [&](const Panel& p, Panel& left, Panel& right) {
            const double m = (p.A + p.B) / 2;
            left = {p.A, m, p.Fa, integrand((p.A + m) / 2), p.Fm, 0};
            right = {m, p.B, p.Fm, integrand((m + p.B) / 2), p.Fb, 0};
            left.Simpson = simpson(left.A, left.B, left.Fa, left.Fm, left.Fb);
            right.Simpson = simpson(right.A, right.B, right.Fa, right.Fm, right.Fb);
            return std::fabs(left.Simpson + right.Simpson - p.Simpson);
        };
        struct Refined {
            Panel Left, Right;
            double Error;
        };
        std::vector<Refined> refined;
        for (const Panel& p : panels) {
            Refined r{};
            r.Error = halve(p, r.Left, r.Right);
            refined.push_back(r);
        }
        const auto combine = [&] {
            double integral = 0;
            for (const Refined& r : refined) {
                integral += r.Left.Simpson + r.Right.Simpson;
            }
            return (1 - gamma) * edge + 1.5 * gamma * integral;
        };
        while (discs < MaxAnnuli) {
            double error = 0;
            std::size_t worst = 0;
            for (std::size_t k = 0; k < refined.size(); ++k) {
                error += refined[k].Error;
                if (refined[k].Error > refined[worst].Error) {
                    worst = k;
                }
            }
            if (1.5 * std::fabs(gamma) * error <= accuracy / 2 * std::fabs(combine())) {
                break;
            }
            const Refined split = refined[worst];
            Refined left{};
            Refined right{};
            left.Error = halve(split.Left, left.Left, left.Right);
            right.Error = halve(split.Right, right.Left, right.Right);
            refined[worst] = left;
            refined.push_back(right);
        }
        return combine();
    }

    double Contour(Complex w0, double accuracy) const
    {
        if (lens.gamma_ == 0) {
            // Half the accuracy: the error estimates are estimates.
            return UniformDisc(w0, lens.rho_, accuracy / 2);
        }
        return LimbDarkenedDisc(w0, accuracy);
    }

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
    double At(Complex w, RootState& state, FiniteSourceMethod& method) const
    {
        const double rho = lens.rho_;
        if (rho == 0) {
            method = FiniteSourceMethod::PointSource;
            return PointSource(w, state);
        }
        const double accuracy = lens.accuracy_;
        const double d = lens.causticsKnown_ ? CausticDistance(w)
                                             : -std::numeric_limits<double>::infinity();
        const double separation = lens.separation_;
        // Far from the binary and its caustics it is a point mass: about its centre of mass the
        // deflection is 1/z̄ (1 + m1 m2 s² / z̄² + ...), the next moment vanishing there, so the
        // binary's magnification departs from the point mass's A(u) by a share of order
        // m1 m2 s² / u² of A - 1 ≈ 2 / u⁴; the disc's own correction, ρ²/8 ∇²A ≈ 4 ρ² / u⁶, is
        // of the same kind. Ten times that within a quarter of the accuracy asked, it is used.
        // (A close binary's outer caustics, about 1/s out, are where the series says nothing:
        // the source must be farther from them than half its distance from the centre.) There
        // the image polynomial's roots beside the masses crowd, and solving it costs most.
        const double u = std::abs(w + origin());
        if (u > 2 * (separation + rho) && d > u / 2) {
            const double u2 = u * u;
            const double pointMass = (u2 + 2) / (u * std::sqrt(u2 + 4));
            const double share = (m1() * m2() * separation * separation + rho * rho) / u2;
            if (10 * (pointMass - 1) * share <= accuracy / 4 * pointMass) {
                method = FiniteSourceMethod::PointSource;
                return pointMass;
            }
        }
        // A disc whose edge runs far from the binary, around it or beside it, and far from its
        // caustics, sees the point mass of the whole mass: the edge's images are what the area
        // depends on (Green), and they move by the share m1 m2 s² / D² of the deflection found
        // above, D the edge's least distance from the centre of mass.
        const double reach = std::fabs(u - rho);
        if (!lens.pointMass_ && reach > 4 * separation && rho > separation &&
            lens.causticsKnown_ && EdgeClearOfCaustics(w, rho, reach / 2)) {
            const double share = m1() * m2() * separation * separation / (reach * reach);
            if (10 * share <= accuracy / 4) {
                method = FiniteSourceMethod::Contour;
                return PointMassStandIn(w, rho, accuracy);
            }
        }
        if (d > rho) {
            const double x = (rho / d) * (rho / d);
            if (x / (1 - x) <= accuracy) {
                method = FiniteSourceMethod::PointSource;
                return PointSource(w, state);
            }
            if (0.4 * x * x * x <= accuracy) {
                method = FiniteSourceMethod::Hexadecapole;
                return Hexadecapole(w, rho, lens.gamma_, state);
            }
        }
        method = FiniteSourceMethod::Contour;
        return Contour(w, accuracy);
    }
};

namespace {

bool IsFinite(PlanePoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

}  // namespace

FiniteSourceBinary::FiniteSourceBinary(const BinaryLens& given, SourceDisc source, double accuracy)
{
    valid_ = IsValid(given) && std::isfinite(source.Radius) && source.Radius >= 0 &&
             std::isfinite(source.LimbDarkening);
    if (!valid_) {
        return;
    }
    accuracy_ = std::isnan(accuracy) ? DefaultFiniteSourceAccuracy
                                     : std::clamp(accuracy, FinestFiniteSourceAccuracy,
                                                  CoarsestFiniteSourceAccuracy);
    const BinaryLens lens = WithLighterSecond(given);
    // As the point-source solver: the frame's origin on the lighter mass, so that the images
    // beside a light planet are small numbers with their own exponent.
    frame_ = BinaryFrame(lens);
    rho_ = source.Radius / frame_.ringRadius;
    separation_ = lens.Separation;
    gamma_ = source.LimbDarkening;
    if (lens.Separation < PointMassSeparation) {
        // The masses all but coincide: a point mass of the whole mass at the centre, whose only
        // caustic point is itself.
        pointMass_ = true;
        frame_.m1 = 1;
        frame_.m2 = 0;
        frame_.z1 = 0;
        frame_.origin = 0;
        causticX_ = {0, 0, NaN};
        causticY_ = {0, 0, NaN};
        blocks_.push_back({0, 0, 0, 0, 0, 1, 0});
        causticsKnown_ = true;
        return;
    }
    if (rho_ == 0) {
        return;
    }
    SampleCaustics();
}

void FiniteSourceBinary::SampleCaustics()
{
    // The critical curves are where κ = m1/(z̄ - z1)² + m2/z̄² has size one: with κ̄ = e^{-it}
    // and the denominators cleared, e^{-it} (z - z1)² z² - m1 z² - m2 (z - z1)² = 0 for each t
    // (Witt 1990), four roots that the caustic's points are the sources of. Steps in t are
    // halved until no point moves more than two source radii (within 10⁻⁴ and 0.05 R), and the
    // roots follow their nearest successors, so that each of the four tracks is a polyline
    // along a caustic. A caustic between two of its points lies within about their distance of
    // them; each block of segments keeps its longest as the margin its distances lose.
    const double longest = std::clamp(2 * rho_, 1e-4, 0.05);
    constexpr double SmallestStep = TwoPi / (1 << 22);
    std::int64_t budget = 1 << 14;
    const auto quartic = [this](double t) {
        const Complex e = std::polar(1.0, -t);
        const double z1 = frame_.z1;
        const double m2 = frame_.m2;
        return detail::Coefficients<4>{-m2 * z1 * z1, 2 * m2 * z1, e * (z1 * z1) - 1.0,
                                       e * (-2 * z1), e};
    };
    const auto source = [this](Complex z) { return frame_.Source(z); };
    std::array<Complex, 4> roots{};
    {
        const auto c = quartic(0);
        detail::SpreadStarts<4>(c, 4, roots);
        detail::AberthRefine<4>(c, 4, roots, 100);
    }
    std::array<std::vector<Complex>, 4> tracks;
    for (std::size_t k = 0; k < 4; ++k) {
        tracks[k].push_back(source(roots[k]));
    }
    double t = 0;
    double step = TwoPi / 256;
    while (t < TwoPi) {
        const double next = std::min(t + step, TwoPi);
        std::array<Complex, 4> moved = roots;
        const auto c = quartic(next);
        if (!detail::AberthRefine<4>(c, 4, moved, 30)) {
            detail::SpreadStarts<4>(c, 4, moved);
            detail::AberthRefine<4>(c, 4, moved, 100);
        }
        // Each root continues into the successor that moves the four least in all.
        std::array<std::int32_t, 4> order{0, 1, 2, 3};
        std::array<std::int32_t, 4> best = order;
        double bestMove = std::numeric_limits<double>::infinity();
        do {
            double move = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                move += std::norm(moved[static_cast<std::size_t>(order[k])] - roots[k]);
            }
            if (move < bestMove) {
                bestMove = move;
                best = order;
            }
        } while (std::next_permutation(order.begin(), order.end()));
        std::array<Complex, 4> continued{};
        double largest = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            continued[k] = moved[static_cast<std::size_t>(best[k])];
            largest = std::max(largest, std::abs(source(continued[k]) - tracks[k].back()));
        }
        const bool spent = --budget <= 0;
        if (!(largest <= longest) && step > SmallestStep && !spent) {
            step /= 2;
            continue;
        }
        roots = continued;
        for (std::size_t k = 0; k < 4; ++k) {
            tracks[k].push_back(source(roots[k]));
        }
        t = next;
        if (largest < longest / 2) {
            step = std::min(2 * step, TwoPi / 256);
        }
    }
    constexpr std::size_t BlockSize = 32;
    for (const std::vector<Complex>& track : tracks) {
        for (std::size_t first = 0; first + 1 < track.size(); first += BlockSize) {
            const std::size_t last = std::min(first + BlockSize, track.size() - 1);
            CausticBlock block{INFINITY, INFINITY, -INFINITY, -INFINITY,
                               static_cast<std::int32_t>(causticX_.size()), 0, 0};
            double margin = 0;
            for (std::size_t k = first; k <= last; ++k) {
                const Complex p = track[k];
                if (!std::isfinite(p.real()) || !std::isfinite(p.imag())) {
                    return;  // no caustics we can trust: the contour everywhere
                }
                causticX_.push_back(p.real());
                causticY_.push_back(p.imag());
                causticRadius_ = std::max(causticRadius_, std::abs(p + frame_.origin));
                block.MinX = std::min(block.MinX, p.real());
                block.MaxX = std::max(block.MaxX, p.real());
                block.MinY = std::min(block.MinY, p.imag());
                block.MaxY = std::max(block.MaxY, p.imag());
                if (k < last) {
                    margin = std::max(margin, std::abs(track[k + 1] - p));
                }
            }
            block.Last = static_cast<std::int32_t>(causticX_.size()) - 1;
            block.Margin = margin;
            causticX_.push_back(NaN);
            causticY_.push_back(NaN);
            blocks_.push_back(block);
        }
    }
    causticsKnown_ = !blocks_.empty();
}

double FiniteSourceBinary::MagnificationAt(PlanePoint centre) const
{
    FiniteSourceMethod method{};
    return MagnificationAt(centre, method);
}

double FiniteSourceBinary::MagnificationAt(PlanePoint centre, FiniteSourceMethod& method) const
{
    method = FiniteSourceMethod::PointSource;
    if (!valid_ || !IsFinite(centre)) {
        return NaN;
    }
    const FiniteSourceWork work{*this};
    RootState state;
    return work.At(work.ToFrame(centre), state, method);
}

void FiniteSourceBinary::MagnificationsAt(std::span<const PlanePoint> centres,
                                          std::span<double> out) const
{
    const std::size_t n = std::min(centres.size(), out.size());
    const FiniteSourceWork work{*this};
    RootState state;
    FiniteSourceMethod method{};
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = valid_ && IsFinite(centres[k]) ? work.At(work.ToFrame(centres[k]), state, method)
                                                : NaN;
    }
}

double FiniteSourceBinary::ContourMagnification(PlanePoint centre) const
{
    if (!valid_ || !IsFinite(centre)) {
        return NaN;
    }
    const FiniteSourceWork work{*this};
    if (rho_ == 0) {
        RootState state;
        return work.PointSource(work.ToFrame(centre), state);
    }
    return work.Contour(work.ToFrame(centre), accuracy_);
}

double FiniteSourceBinaryMagnification(const BinaryLens& lens, PlanePoint centre, SourceDisc source,
                                       double accuracy)
{
    return FiniteSourceBinary(lens, source, accuracy).MagnificationAt(centre);
}

}  // namespace lens
