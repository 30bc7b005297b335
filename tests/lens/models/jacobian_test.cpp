// det J of every lens model against the lens equation itself: central differences of SourceOf
// at many points of the lens plane must give the same determinant.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lens/models/lens_model.h"

namespace lens {
namespace {

/// det J from central differences of the lens equation, step h pixels.
double NumericDeterminant(const LensModel& model, PlanePoint theta, double h)
{
    const PlanePoint right = SourceOf(model, {theta.X + h, theta.Y});
    const PlanePoint left = SourceOf(model, {theta.X - h, theta.Y});
    const PlanePoint up = SourceOf(model, {theta.X, theta.Y + h});
    const PlanePoint down = SourceOf(model, {theta.X, theta.Y - h});
    const double xx = (right.X - left.X) / (2 * h);
    const double yx = (right.Y - left.Y) / (2 * h);
    const double xy = (up.X - down.X) / (2 * h);
    const double yy = (up.Y - down.Y) / (2 * h);
    return xx * yy - xy * yx;
}

/// The nearest distance from θ to a point where the model's deflection is singular.
double DistanceToSingularity(const LensModel& model, PlanePoint theta)
{
    if (const auto* binary = std::get_if<BinaryLens>(&model)) {
        double nearest = INFINITY;
        for (const MassPoint& mass : MassesOf(*binary)) {
            nearest = std::min(nearest,
                               std::hypot(theta.X - mass.Position.X, theta.Y - mass.Position.Y));
        }
        return nearest;
    }
    return std::hypot(theta.X, theta.Y);
}

TEST(LensModels, DeterminantAgreesWithDifferencesOfTheLensEquation)
{
    struct Case {
        std::string name;
        LensModel model;
    };
    const Case cases[] = {
        {"point mass", PointMass{50}},
        {"isothermal sphere", IsothermalSphere{40}},
        {"equal binary", BinaryLens{50, 1, 1, 0}},
        {"planet", BinaryLens{60, 0.001, 1.2, 30}},
        {"close binary, turned", BinaryLens{45, 0.3, 0.6, 200}},
        {"wide binary, q above one", BinaryLens{30, 4, 2.5, -75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double r = RingRadiusOf(c.model);
        std::int32_t checked = 0;
        // A grid over ±2.5 R, off the axes and the masses' own lines by its odd offsets.
        for (std::int32_t i = 0; i < 41; ++i) {
            for (std::int32_t j = 0; j < 41; ++j) {
                const PlanePoint theta{(-2.5 + 0.125 * i + 0.0371) * r,
                                       (-2.5 + 0.125 * j + 0.0213) * r};
                // Beside a singularity the derivatives grow as 1/d³: keep the step's error small.
                const double d = DistanceToSingularity(c.model, theta);
                if (d < 0.05 * r) {
                    continue;
                }
                const double h = 1e-4 * d;
                const double exact = JacobianDeterminant(c.model, theta);
                const double numeric = NumericDeterminant(c.model, theta, h);
                ASSERT_NEAR(exact, numeric, 1e-6 * (1 + std::fabs(exact)))
                    << theta.X << ", " << theta.Y;
                ++checked;
            }
        }
        EXPECT_GT(checked, 1500);
    }
}

}  // namespace
}  // namespace lens
