#pragma once

// All roots of a small complex polynomial at once, by Aberth–Ehrlich iteration: the binary's
// image polynomial and its critical-curve quartic use it. The lengths are in units of R, so the
// roots that matter are of order 1.

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>

namespace lens::detail {

using Complex = std::complex<double>;

/// Coefficients of a polynomial of degree at most N, lowest power first.
template <std::int32_t N>
using Coefficients = std::array<Complex, N + 1>;

/// p(z) and p'(z) by Horner's rule, for the `degree` lowest coefficients.
template <std::int32_t N>
void Evaluate(const Coefficients<N>& c, std::int32_t degree, Complex z, Complex& p, Complex& dp)
{
    p = c[static_cast<std::size_t>(degree)];
    dp = 0;
    for (std::int32_t k = degree - 1; k >= 0; --k) {
        dp = dp * z + p;
        p = p * z + c[static_cast<std::size_t>(k)];
    }
}

/// Starting points for a cold solve: spread on a circle whose radius bounds every root (Fujiwara's
/// bound), turned off the axes so that no start sits on a symmetry line of the lens.
template <std::int32_t N>
void SpreadStarts(const Coefficients<N>& c, std::int32_t degree, std::array<Complex, N>& roots)
{
    double radius = 0;
    const double lead = std::abs(c[static_cast<std::size_t>(degree)]);
    for (std::int32_t k = 1; k <= degree; ++k) {
        const double ratio = std::abs(c[static_cast<std::size_t>(degree - k)]) / lead;
        radius = std::max(radius, std::pow(ratio, 1.0 / k));
    }
    radius = std::isfinite(radius) && radius > 0 ? 2 * radius : 1;
    for (std::int32_t k = 0; k < degree; ++k) {
        roots[static_cast<std::size_t>(k)] =
            std::polar(radius, 0.4 + 2 * 3.141592653589793 * k / degree);
    }
}

/// Refines `roots[0..degree)` towards the roots of the polynomial by Aberth–Ehrlich iteration
/// (Aberth 1973), each start becoming the root nearest to it as the iteration settles. Its
/// correction of one root repels it from all the others, so every start finds a root of its own
/// and a cluster of close roots (two images about to merge on a caustic) is resolved without
/// deflating the polynomial, whose rounding errors are what Skowron & Gould (2012) must polish
/// away after their Laguerre steps. Any distinct starts will do, so the previous pixel's roots
/// are a warm start as they are, and the whole method is this one short loop. Returns whether
/// every correction fell below the tolerance within `maxIterations`.
template <std::int32_t N>
bool AberthRefine(const Coefficients<N>& c, std::int32_t degree, std::array<Complex, N>& roots,
                  std::int32_t maxIterations)
{
    // A correction below 1e-14 of the root's size is some fifty times double precision's
    // rounding (2.2e-16): the polynomial's own rounding errors are that large, so no further
    // step can improve the root.
    constexpr double Tolerance = 1e-14;
    for (std::int32_t iteration = 0; iteration < maxIterations; ++iteration) {
        bool settled = true;
        for (std::int32_t k = 0; k < degree; ++k) {
            Complex& z = roots[static_cast<std::size_t>(k)];
            Complex p;
            Complex dp;
            Evaluate<N>(c, degree, z, p, dp);
            if (p == Complex(0)) {
                continue;
            }
            Complex repulsion = 0;
            for (std::int32_t j = 0; j < degree; ++j) {
                const Complex d = z - roots[static_cast<std::size_t>(j)];
                if (j != k) {
                    // Two starts on one point would divide by zero: part them as if they were
                    // 1e-8 apart, which moves this one by about that much, far below any
                    // distance between images yet far above rounding.
                    repulsion += d == Complex(0) ? Complex(1e8) : 1.0 / d;
                }
            }
            // On a stationary point of p (p' = 0) Newton's ratio is undefined: a fixed step of
            // 1e-3, small beside the roots' spacing, moves the start off it.
            const Complex ratio = dp == Complex(0) ? Complex(1e-3) : p / dp;
            const Complex step = ratio / (1.0 - ratio * repulsion);
            if (!std::isfinite(step.real()) || !std::isfinite(step.imag())) {
                return false;
            }
            z -= step;
            if (std::abs(step) > Tolerance * (1 + std::abs(z))) {
                settled = false;
            }
        }
        if (settled) {
            return true;
        }
    }
    return false;
}

}  // namespace lens::detail
