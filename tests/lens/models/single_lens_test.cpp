#include <gtest/gtest.h>

#include <cmath>

#include "lens/models/lens_model.h"

namespace lens {
namespace {

double Distance(PlanePoint a, PlanePoint b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

/// The images of a source at distance u along a direction, as closed forms give them: where each
/// lies on the line through the centre (signed, positive on the source's side) and its signed
/// magnification.
struct ClosedImage {
    double Along;
    double Magnification;
};

void ExpectImages(const LensModel& model, PlanePoint beta, std::initializer_list<ClosedImage> want)
{
    const LensImages images = ImagesOf(model, beta);
    ASSERT_EQ(images.Count, static_cast<std::int32_t>(want.size())) << beta.X << " " << beta.Y;
    const double u = std::hypot(beta.X, beta.Y);
    std::int32_t k = 0;
    double total = 0;
    for (const ClosedImage& image : want) {
        const LensImage& got = images.Items[k++];
        const PlanePoint expected{beta.X / u * image.Along, beta.Y / u * image.Along};
        EXPECT_NEAR(Distance(got.Position, expected), 0, 1e-9 * (1 + u));
        EXPECT_NEAR(got.Magnification, image.Magnification, 1e-9 * std::fabs(image.Magnification));
        // Every image maps back onto the source, with the parity det J gives.
        EXPECT_NEAR(Distance(SourceOf(model, got.Position), beta), 0, 1e-9 * (1 + u));
        EXPECT_NEAR(1 / JacobianDeterminant(model, got.Position), image.Magnification,
                    1e-9 * std::fabs(image.Magnification));
        total += std::fabs(image.Magnification);
    }
    EXPECT_NEAR(TotalMagnification(model, beta), total, 1e-9 * total);
}

TEST(SingleLens, IsothermalSphereImagesFollowTheClosedForms)
{
    struct Case {
        double r;
        PlanePoint beta;
    };
    // Inside the cut, two images at |β| + R and R - |β| magnified (|β| + R)/|β| and
    // -(R - |β|)/|β|, together 2R/|β|; outside, one image at |β| + R, magnified 1 + R/|β|.
    const Case cases[] = {{50, {10, 0}},   {50, {-3, 4}},      {50, {30, -40}},   {50, {60, 80}},
                          {2, {0.001, 0}}, {50, {0, -49.999}}, {50, {0, 50.001}}, {1, {1e6, 1e6}}};
    for (const Case& c : cases) {
        const IsothermalSphere lens{c.r};
        const double u = std::hypot(c.beta.X, c.beta.Y);
        if (u < c.r) {
            ExpectImages(lens, c.beta, {{u + c.r, (u + c.r) / u}, {u - c.r, -(c.r - u) / u}});
            EXPECT_NEAR(TotalMagnification(lens, c.beta), 2 * c.r / u, 1e-9 * c.r / u);
        } else {
            ExpectImages(lens, c.beta, {{u + c.r, 1 + c.r / u}});
        }
    }
}

TEST(SingleLens, PointMassImagesFollowTheClosedForms)
{
    // θ± = (u ± √(u² + 4)) / 2 and μ± = ±(A ± 1) / 2 in units of R; A(1) = 1.341641 and
    // A(0.1) = 10.037461 as published.
    const double r = 50;
    const PointMass lens{r};
    struct Case {
        PlanePoint beta;
        double total;
    };
    const Case cases[] = {{{30, 40}, 1.341641},
                          {{0, -5}, 10.037461},
                          {{-3, 4}, 10.037461},
                          {{500, 0}, 0},
                          {{1e-3, 0}, 0}};
    for (const Case& c : cases) {
        const double u = std::hypot(c.beta.X, c.beta.Y) / r;
        const double a = (u * u + 2) / (u * std::sqrt(u * u + 4));
        const double root = std::sqrt(u * u + 4);
        ExpectImages(lens, c.beta,
                     {{r * (u + root) / 2, (a + 1) / 2}, {r * (u - root) / 2, -(a - 1) / 2}});
        if (c.total != 0) {
            EXPECT_NEAR(TotalMagnification(lens, c.beta), c.total, 5e-7);
        }
    }
}

TEST(SingleLens, SourceAtTheCentreHasNoImages)
{
    for (const LensModel& model : {LensModel{PointMass{50}}, LensModel{IsothermalSphere{50}}}) {
        EXPECT_EQ(ImagesOf(model, {0, 0}).Count, 0);
        EXPECT_TRUE(std::isinf(TotalMagnification(model, {0, 0})));
    }
}

}  // namespace
}  // namespace lens
