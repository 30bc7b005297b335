// The finite-source binary near and far from its caustics: the point source's images, the
// shortcuts (point source, hexadecapole, point-mass stand-in), limb darkening as uniform discs, and
// the choice among them.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

#include "finite_source_binary_work.h"

namespace lens {

bool FiniteSourceWork::Solve(Complex w, RootState& state, Images& images) const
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

double FiniteSourceWork::PointSource(Complex w, RootState& state) const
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

double FiniteSourceWork::CausticDistance(Complex w) const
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

bool FiniteSourceWork::EdgeClearOfCaustics(Complex w, double rho, double clearance) const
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

double FiniteSourceWork::PointMassStandIn(Complex w, double rho, double accuracy) const
{
    const FiniteSourceBinary pointMass(BinaryLens{1, 1, 0, 0}, {rho, lens.gamma_}, accuracy);
    const Complex fromCentre = w + origin();
    return pointMass.MagnificationAt({fromCentre.real(), fromCentre.imag()});
}

double FiniteSourceWork::Hexadecapole(Complex w, double rho, double gamma, RootState& state) const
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

double FiniteSourceWork::LimbDarkenedDisc(Complex w0, double accuracy) const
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

double FiniteSourceWork::Contour(Complex w0, double accuracy) const
{
    if (lens.gamma_ == 0) {
        // Half the accuracy: the error estimates are estimates.
        return UniformDisc(w0, lens.rho_, accuracy / 2);
    }
    return LimbDarkenedDisc(w0, accuracy);
}

double FiniteSourceWork::At(Complex w, RootState& state, FiniteSourceMethod& method) const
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

}  // namespace lens
