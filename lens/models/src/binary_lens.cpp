#include "lens/models/binary_lens.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "binary_polynomial.h"

namespace lens {

namespace {

using detail::Complex;
using detail::Quintic;

/// The quadratic a D(z) + z - c, with D(z) = z² + d1 z + d0, lowest power first.
std::array<Complex, 3> Quadratic(Complex a, double d1, double d0, double c)
{
    return {a * d0 - c, a * d1 + 1.0, a};
}

std::array<Complex, 5> Multiply(const std::array<Complex, 3>& f, const std::array<Complex, 3>& g)
{
    std::array<Complex, 5> product{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            product[i + j] += f[i] * g[j];
        }
    }
    return product;
}

bool IsFinite(PlanePoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

}  // namespace

namespace detail {

/// The image polynomial of a binary lens in its own frame (Witt 1990). With the masses m1, m2
/// (m1 + m2 = 1) at the real points z1, z2 (any origin on their axis), the lens equation is
///     w = z - m1 / (z̄ - z1) - m2 / (z̄ - z2).
/// Its conjugate gives z̄ = w̄ + m1 / (z - z1) + m2 / (z - z2) = N(z) / D(z), with
///     D = (z - z1)(z - z2) = z² + d1 z + d0,  d1 = -(z1 + z2),  d0 = z1 z2,
///     N = w̄ D + z - c,                         c = m1 z2 + m2 z1.
/// Putting z̄ back, z̄ - zk = (N - zk D) / D, and clearing the denominators leaves
///     (z - w) (N - z1 D) (N - z2 D) - D (N - c D) = 0,
/// where each of N - z1 D, N - z2 D and N - c D is the quadratic a D + z - c with a = w̄ - z1,
/// w̄ - z2 and w̄ - c. The degree is five, its leading coefficient (w̄ - z1)(w̄ - z2); a root is
/// an image only where the lens equation itself holds, the others came with the conjugation.
Quintic ImagePolynomial(Complex w, double z1, double z2, double m1, double m2)
{
    const double d1 = -(z1 + z2);
    const double d0 = z1 * z2;
    const double c = m1 * z2 + m2 * z1;
    const Complex wBar = std::conj(w);
    const std::array<Complex, 5> images =
        Multiply(Quadratic(wBar - z1, d1, d0, c), Quadratic(wBar - z2, d1, d0, c));
    const std::array<Complex, 5> conjugation =
        Multiply({Complex(d0), Complex(d1), Complex(1)}, Quadratic(wBar - c, d1, d0, c));
    Quintic p{};
    for (std::size_t k = 0; k < 5; ++k) {
        p[k + 1] += images[k];   // z (A1 A2)
        p[k] -= w * images[k];   // -w (A1 A2)
        p[k] -= conjugation[k];  // -D (N - c D)
    }
    return p;
}

std::int32_t EffectiveDegree(const Quintic& p)
{
    double largest = 0;
    for (const Complex& c : p) {
        largest = std::max(largest, std::abs(c));
    }
    std::int32_t degree = 5;
    while (degree > 0 && !(std::abs(p[static_cast<std::size_t>(degree)]) > 1e-14 * largest)) {
        --degree;
    }
    return degree;
}

}  // namespace detail

bool IsValid(const BinaryLens& lens)
{
    return std::isfinite(lens.RingRadius) && lens.RingRadius > 0 && std::isfinite(lens.MassRatio) &&
           lens.MassRatio > 0 && std::isfinite(lens.Separation) && lens.Separation >= 0 &&
           std::isfinite(lens.AngleDegrees);
}

BinaryLens WithLighterSecond(BinaryLens lens)
{
    if (lens.MassRatio > 1) {
        lens.MassRatio = 1 / lens.MassRatio;
        lens.AngleDegrees += 180;
    }
    return lens;
}

LensImages BinaryImages(const BinaryLens& lens, PlanePoint beta)
{
    return BinaryImageSolver(lens).ImagesOf(beta);
}

BinaryImageSolver::BinaryImageSolver(const BinaryLens& lens) : valid_(IsValid(lens))
{
    if (valid_) {
        frame_ = BinaryFrame(lens);
    }
}

LensImages BinaryImageSolver::ImagesOf(PlanePoint beta)
{
    if (!valid_ || !IsFinite(beta)) {
        return {};
    }
    // Into the lens's frame: units of R, the masses on the real axis, the lighter at 0.
    const Complex fromCentre =
        std::conj(frame_.axis) * Complex(beta.X / frame_.ringRadius, beta.Y / frame_.ringRadius);
    const Complex w = fromCentre - frame_.origin;
    if (!std::isfinite(w.real()) || !std::isfinite(w.imag())) {
        return {};
    }
    if (std::abs(fromCentre) > BinaryFarSource) {
        // The bright image, pushed outward by each mass as by a point mass; this first-order
        // step leaves an error below 10⁻¹², which the polishing removes.
        const BinaryFrame& f = frame_;
        roots_[0] = w + f.m1 / (std::conj(w) - f.z1) + f.m2 / (std::conj(w) - f.z2);
        degree_ = 1;
        warm_ = false;
    } else if (!Solve(w)) {
        return {};
    }
    return Accept(w);
}

bool BinaryImageSolver::Solve(Complex w)
{
    const Quintic p = detail::ImagePolynomial(w, frame_.z1, frame_.z2, frame_.m1, frame_.m2);
    const std::int32_t degree = detail::EffectiveDegree(p);
    if (degree < 1) {
        warm_ = false;
        return false;
    }
    std::array<Complex, 5> roots = roots_;
    bool settled = false;
    if (warm_ && degree == degree_) {
        settled = detail::AberthRefine<5>(p, degree, roots, 40);
    }
    if (!settled) {
        detail::SpreadStarts<5>(p, degree, roots);
        settled = detail::AberthRefine<5>(p, degree, roots, 200);
    }
    degree_ = degree;
    roots_ = roots;
    // A solve that did not settle may still hold good roots, which the lens equation sorts out,
    // but it is no start for the next.
    warm_ = settled;
    return true;
}

BinaryImageSolver::Complex BinaryImageSolver::Residual(Complex z, Complex w) const
{
    const Complex zBar = std::conj(z);
    return z - w - frame_.m1 / (zBar - frame_.z1) - frame_.m2 / (zBar - frame_.z2);
}

double BinaryImageSolver::InverseDeterminant(Complex z) const
{
    return 1 / (1 - std::norm(frame_.Shear(z)));
}

LensImages BinaryImageSolver::Accept(Complex w) const
{
    struct Candidate {
        Complex z;
        double residual;
    };
    std::array<Candidate, 5> kept{};
    std::int32_t count = 0;
    for (std::int32_t k = 0; k < degree_; ++k) {
        Complex z = roots_[static_cast<std::size_t>(k)];
        double residual = std::abs(Residual(z, w));
        // The polynomial's roots are as good as its coefficients; a Newton step or two on the
        // lens equation itself takes an image beside a light mass the rest of the way. A step
        // is kept only where it helps, so no root is pulled onto another's image.
        for (std::int32_t step = 0; step < 2 && residual < 1e-4 && residual > 0; ++step) {
            const Complex f = Residual(z, w);
            const Complex gamma = frame_.Shear(z);
            const Complex next = z + (gamma * std::conj(f) - f) / (1 - std::norm(gamma));
            const double nextResidual = std::abs(Residual(next, w));
            if (!(nextResidual < residual)) {
                break;
            }
            z = next;
            residual = nextResidual;
        }
        if (residual <= BinaryImageTolerance) {
            kept[static_cast<std::size_t>(count++)] = {z, residual};
        }
    }
    // Images appear and vanish in pairs on a caustic, so there are three or five; a fourth root
    // that passes is a vanished pair's survivor, the source being all but on the caustic. The
    // pair's two roots are near twins whose residuals agree to rounding: within about 1e-9 R
    // outside a caustic both pass (five images), farther out neither does. Four are left only
    // where rounding puts the twins on either side of the tolerance, which sampling the band
    // finely has never hit; this keeps the count odd should it happen.
    if (count == 4) {
        std::sort(kept.begin(), kept.begin() + count,
                  [](const Candidate& a, const Candidate& b) { return a.residual < b.residual; });
        count = 3;
    }
    LensImages images;
    for (std::int32_t k = 0; k < count; ++k) {
        const Complex z = kept[static_cast<std::size_t>(k)].z;
        const LensImage image{frame_.ToPicture(z), InverseDeterminant(z)};
        if (IsFinite(image.Position) && !std::isnan(image.Magnification)) {
            images.Items[static_cast<std::size_t>(images.Count++)] = image;
        }
    }
    return images;
}

}  // namespace lens
