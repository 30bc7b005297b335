// The point lens's magnification, of a point source and of uniform and limb-darkened discs,
// against published values.

#include <gtest/gtest.h>

#include <cmath>

#include "lens/events/point_lens.h"

namespace lens::events {
namespace {

TEST(PointLens, PointSourceMatchesPublishedValues)
{
    EXPECT_NEAR(PointSourceMagnification(1), 1.341641, 5e-7);
    EXPECT_NEAR(PointSourceMagnification(0.1), 10.037461, 5e-7);
    // The slope is the formula's derivative: a difference quotient agrees.
    for (double u : {0.01, 0.3, 1.0, 4.0}) {
        const double h = 1e-6 * u;
        const double quotient =
            (PointSourceMagnification(u + h) - PointSourceMagnification(u - h)) / (2 * h);
        EXPECT_NEAR(PointSourceMagnificationSlope(u), quotient, 1e-6 * std::abs(quotient)) << u;
    }
}

struct DiscCase {
    double u;
    double rho;
    double gamma;
    double expected;
    double tolerance;  ///< half a unit of the published value's last digit
};

// physics.md's exact integrals: Witt & Mao (1994) as Lee et al. (2009) integrate them.
const DiscCase PublishedDiscs[] = {
    {0.3, 0.5, 0, 3.7646139, 5e-8},
    {1, 0.5, 0, 1.3810039, 5e-8},
    {0.1, 0.01, 0, 10.0500546, 5e-8},
    {0.001, 0.005, 0, 395.9708, 5e-5},
    {0.001, 0.005, 0.44, 424.942, 5e-4},
};

TEST(PointLens, DiscsMatchPublishedValues)
{
    for (const DiscCase& c : PublishedDiscs) {
        EXPECT_NEAR(FiniteSourceMagnification(c.u, c.rho, c.gamma), c.expected, c.tolerance)
            << "u " << c.u << " rho " << c.rho << " gamma " << c.gamma;
    }
}

TEST(PointLens, DiscCentredOnTheLensIsTheClosedForm)
{
    for (double rho : {0.001, 0.05, 0.5, 2.0}) {
        EXPECT_NEAR(FiniteSourceMagnification(0, rho, 0), std::sqrt(1 + 4 / (rho * rho)),
                    1e-9 * std::sqrt(1 + 4 / (rho * rho)))
            << rho;
    }
}

TEST(PointLens, DiscEdgeOnTheLensIsContinuous)
{
    // u = ρ, where the integral changes form, and just either side of it.
    for (double gamma : {0.0, 0.6}) {
        const double on = FiniteSourceMagnification(0.02, 0.02, gamma);
        EXPECT_NEAR(FiniteSourceMagnification(0.02 * (1 - 1e-9), 0.02, gamma), on, 1e-6 * on);
        EXPECT_NEAR(FiniteSourceMagnification(0.02 * (1 + 1e-9), 0.02, gamma), on, 1e-6 * on);
    }
}

TEST(PointLens, FarFromTheLensTheQuadrupoleIsWithinItsBound)
{
    // Where the computation changes method, the point source with the quadrupole stays within
    // 5·10⁻⁶ of the exact integral, for small and large discs, dark limbs or none; the point
    // source alone would not (it errs by about ρ²/(8u²) = 1.25·10⁻³ there).
    for (double rho : {1e-4, 0.003, 0.05}) {
        for (double gamma : {0.0, 0.44, 1.0}) {
            const double u = FiniteSourceReach * rho * (1 + 1e-9);
            const double exact = DiscMagnification(u, rho, gamma);
            EXPECT_NEAR(FiniteSourceMagnification(u, rho, gamma), exact, 5e-6 * exact)
                << "rho " << rho << " gamma " << gamma;
            if (gamma == 0) {
                EXPECT_GT(std::abs(PointSourceMagnification(u) / exact - 1), 1e-3);
            }
        }
    }
}

}  // namespace
}  // namespace lens::events
