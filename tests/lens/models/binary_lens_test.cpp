#include "lens/models/binary_lens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace lens {
namespace {

constexpr double R = 50;

double Distance(PlanePoint a, PlanePoint b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

PlanePoint Scaled(PlanePoint p, double factor) { return {p.X * factor, p.Y * factor}; }

double Total(const LensImages& images)
{
    double total = 0;
    for (std::int32_t k = 0; k < images.Count; ++k) {
        total += std::fabs(images.Items[k].Magnification);
    }
    return total;
}

/// Every image satisfies the lens equation to the tolerance, and no two coincide.
void ExpectOnTheLensEquation(const BinaryLens& lens, PlanePoint beta, const LensImages& images)
{
    for (std::int32_t k = 0; k < images.Count; ++k) {
        const LensImage& image = images.Items[k];
        EXPECT_LE(Distance(SourceOf(lens, image.Position), beta), 1e-6 * lens.RingRadius)
            << "image " << k << " of (" << beta.X << ", " << beta.Y << ")";
        for (std::int32_t j = 0; j < k; ++j) {
            EXPECT_GT(Distance(images.Items[j].Position, image.Position), 0);
        }
    }
}

/// Three or five images on the lens equation, their parities as the rule for two point masses
/// has them: one more negative image than positive (Witt 1990).
void ExpectGenuineImages(const BinaryLens& lens, PlanePoint beta, const LensImages& images)
{
    ASSERT_TRUE(images.Count == 3 || images.Count == 5)
        << images.Count << " images of (" << beta.X << ", " << beta.Y << ")";
    ExpectOnTheLensEquation(lens, beta, images);
    std::int32_t negative = 0;
    for (std::int32_t k = 0; k < images.Count; ++k) {
        negative += images.Items[k].Magnification < 0 ? 1 : 0;
    }
    EXPECT_EQ(2 * negative - images.Count, 1) << "(" << beta.X << ", " << beta.Y << ")";
}

TEST(BinaryLens, PublishedMagnification)
{
    // s = 0.8, q = 0.1, the source at (0.01, 0.01) R from the centre of mass: A = 18.18..., the
    // point-source example of the VBBinaryLensing documentation (Bozza 2010's code, now
    // VBMicrolensing), solved there by contour integration with Skowron & Gould's roots.
    const BinaryLens lens{R, 0.1, 0.8, 0};
    const LensImages images = BinaryImages(lens, Scaled({0.01, 0.01}, R));
    EXPECT_EQ(images.Count, 5);
    const double total = Total(images);
    EXPECT_GE(total, 18.18);
    EXPECT_LT(total, 18.19);
    // Turning the whole picture turns the images and leaves the magnification.
    const double angle = 0.7;
    const PlanePoint turned{std::cos(angle) * 0.01 - std::sin(angle) * 0.01,
                            std::sin(angle) * 0.01 + std::cos(angle) * 0.01};
    const BinaryLens turnedLens{R, 0.1, 0.8, angle * 180 / 3.141592653589793};
    EXPECT_NEAR(Total(BinaryImages(turnedLens, Scaled(turned, R))), total, 1e-9);
}

TEST(BinaryLens, LimitsOfOneMassGiveThePointMass)
{
    struct Case {
        double q, s;
    };
    // A vanishing companion, and two masses merging into one. At s = 1e-7 the third image,
    // magnified some 1e-28 times, hides within the masses' pair beyond double precision.
    const Case cases[] = {{1e-9, 1}, {1e-9, 0.5}, {1e-9, 2}, {1, 1e-6}, {0.3, 1e-7}};
    const PlanePoint sources[] = {{0.2, 0.14}, {1.5, -0.3}, {-0.05, 0.02}, {0.7, 0.7}};
    for (const Case& c : cases) {
        const BinaryLens lens{R, c.q, c.s, 25};
        for (const PlanePoint source : sources) {
            const PlanePoint beta = Scaled(source, R);
            const LensImages binary = BinaryImages(lens, beta);
            const LensImages single = ImagesOf(PointMass{R}, beta);
            ExpectOnTheLensEquation(lens, beta, binary);
            EXPECT_GE(binary.Count, 2);
            // Each image of the point mass is among the binary's, equally bright; the rest fade.
            double matched = 0;
            for (std::int32_t k = 0; k < single.Count; ++k) {
                const LensImage& expected = single.Items[k];
                const auto* nearest =
                    std::min_element(binary.Items.begin(), binary.Items.begin() + binary.Count,
                                     [&](const LensImage& a, const LensImage& b) {
                                         return Distance(a.Position, expected.Position) <
                                                Distance(b.Position, expected.Position);
                                     });
                EXPECT_NEAR(Distance(nearest->Position, expected.Position) / R, 0, 1e-6);
                EXPECT_NEAR(nearest->Magnification, expected.Magnification, 1e-6);
                matched += std::fabs(nearest->Magnification);
            }
            EXPECT_NEAR(Total(binary), matched, 1e-6) << c.q << " " << c.s;
            EXPECT_NEAR(Total(binary), Total(single), 1e-6) << c.q << " " << c.s;
        }
    }
}

/// Magnification by inverse ray shooting (Kayser, Refsdal & Stabell 1986): the lens-plane area
/// that lands in a small square about β, over the square's area. A coarse grid over the whole
/// lens finds the cells whose rays can land near the square; only those are shot finely.
double ShotMagnification(const BinaryLens& lens, PlanePoint beta)
{
    const double side = 0.005;     // of the source square, in R
    const double coarse = 0.01;    // cell of the coarse grid, in R
    const std::int32_t fine = 60;  // rays per coarse cell and axis
    const double reach = 2.5 + lens.Separation;
    const LensModel model = BinaryLens{1, lens.MassRatio, lens.Separation, lens.AngleDegrees};
    const auto source = [&](double x, double y) { return SourceOf(model, {x, y}); };
    std::int64_t hits = 0;
    for (double cy = -reach; cy < reach; cy += coarse) {
        for (double cx = -reach; cx < reach; cx += coarse) {
            double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
            for (const auto& [dx, dy] :
                 {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {0.5, 0.5}}) {
                const PlanePoint w = source(cx + dx * coarse, cy + dy * coarse);
                left = std::min(left, w.X);
                right = std::max(right, w.X);
                bottom = std::min(bottom, w.Y);
                top = std::max(top, w.Y);
            }
            const double margin = std::max(right - left, top - bottom) + side;
            if (!(left - margin < beta.X && beta.X < right + margin && bottom - margin < beta.Y &&
                  beta.Y < top + margin)) {
                continue;
            }
            for (std::int32_t j = 0; j < fine; ++j) {
                for (std::int32_t i = 0; i < fine; ++i) {
                    const PlanePoint w =
                        source(cx + (i + 0.5) * coarse / fine, cy + (j + 0.5) * coarse / fine);
                    hits +=
                        std::fabs(w.X - beta.X) < side / 2 && std::fabs(w.Y - beta.Y) < side / 2;
                }
            }
        }
    }
    const double ray = coarse / fine;
    return static_cast<double>(hits) * ray * ray / (side * side);
}

TEST(BinaryLens, MagnificationAgreesWithInverseRayShooting)
{
    struct Case {
        BinaryLens lens;  // R = 1
        PlanePoint beta;
    };
    // Close, intermediate and wide lenses, the sources inside and outside the caustics but away
    // from them.
    const Case cases[] = {
        {{1, 0.1, 0.8, 0}, {0.01, 0.01}}, {{1, 1, 1, 0}, {0, 0}},
        {{1, 0.5, 1.5, 40}, {0.3, 0.4}},  {{1, 0.001, 1.2, 0}, {0.1, -0.05}},
        {{1, 1, 2.5, 10}, {0.9, 0.3}},    {{1, 0.2, 0.5, -30}, {-0.2, 0.15}},
    };
    for (const Case& c : cases) {
        const double total = Total(BinaryImages(c.lens, c.beta));
        EXPECT_NEAR(ShotMagnification(c.lens, c.beta) / total, 1, 0.01)
            << "q " << c.lens.MassRatio << " s " << c.lens.Separation;
    }
}

TEST(BinaryLens, RandomSourcesGiveGenuineImages)
{
    const BinaryLens lenses[] = {
        {R, 1, 1, 0},      {R, 0.1, 0.8, 30}, {R, 0.001, 1.2, -70},
        {R, 0.5, 0.5, 90}, {R, 1, 2.5, 10},   {1, 0.01, 0.7, 200},
    };
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> coordinate(-1.5, 1.5);
    for (const BinaryLens& lens : lenses) {
        BinaryImageSolver warm(lens);
        for (std::int32_t k = 0; k < 2000; ++k) {
            const PlanePoint beta{coordinate(random) * lens.RingRadius,
                                  coordinate(random) * lens.RingRadius};
            ExpectGenuineImages(lens, beta, BinaryImages(lens, beta));
            // A warm start from an unrelated source finds the same images.
            EXPECT_EQ(warm.ImagesOf(beta).Count, BinaryImages(lens, beta).Count);
        }
    }
}

TEST(BinaryLens, WarmStartsAlongATrackFindTheColdImages)
{
    // A source crossing the equal-mass caustic in small steps, as neighbouring pixels do.
    const BinaryLens lens{R, 1, 1, 15};
    BinaryImageSolver solver(lens);
    std::int32_t five = 0;
    for (std::int32_t k = -400; k <= 400; ++k) {
        const PlanePoint beta{k * 0.1, 3 + k * 0.01};
        const LensImages warm = solver.ImagesOf(beta);
        const LensImages cold = BinaryImages(lens, beta);
        ASSERT_EQ(warm.Count, cold.Count) << k;
        ExpectGenuineImages(lens, beta, warm);
        EXPECT_NEAR(Total(warm), Total(cold), 1e-9 * Total(cold)) << k;
        five += warm.Count == 5;
    }
    EXPECT_GT(five, 0);
    EXPECT_LT(five, 801);
}

TEST(BinaryLens, ARatioAboveOneSwapsTheMasses)
{
    const BinaryLens swapped{R, 4, 1.2, 10};
    const BinaryLens plain{R, 0.25, 1.2, 190};
    for (const PlanePoint beta : {PlanePoint{3, 4}, PlanePoint{-20, 1}, PlanePoint{0, 0}}) {
        const LensImages a = BinaryImages(swapped, beta);
        const LensImages b = BinaryImages(plain, beta);
        ExpectGenuineImages(swapped, beta, a);
        ASSERT_EQ(a.Count, b.Count);
        EXPECT_NEAR(Total(a), Total(b), 1e-9 * Total(b));
    }
}

TEST(BinaryLens, UnusableInputsGiveNoImages)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const BinaryLens good{R, 0.5, 1, 0};
    struct Case {
        BinaryLens lens;
        PlanePoint beta;
    };
    const Case none[] = {
        {good, {NaN, 0}},
        {good, {0, Inf}},
        {good, {-Inf, NaN}},
        {{R, 0, 1, 0}, {1, 1}},
        {{0, 0.5, 1, 0}, {1, 1}},
        {{R, NaN, 1, 0}, {1, 1}},
        {{R, 0.5, -1, 0}, {1, 1}},
        {{R, 0.5, 1, Inf}, {1, 1}},
        {{-R, 0.5, 1, 0}, {1, 1}},
        {{R, 0.5, Inf, 0}, {1, 1}},
        {{1e-320, 0.5, 1, 0}, {1, 1}},
        // A separation whose image polynomial overflows: no finite coefficient is left, so its
        // degree falls below one and there is nothing to solve.
        {{R, 0.5, 1e200, 0}, {1, 1}},
    };
    for (const Case& c : none) {
        EXPECT_EQ(BinaryImages(c.lens, c.beta).Count, 0)
            << c.lens.RingRadius << " " << c.lens.MassRatio << " " << c.lens.Separation;
    }
}

TEST(BinaryLens, ExtremeInputsGiveFiniteImages)
{
    struct Case {
        BinaryLens lens;
        PlanePoint beta;
    };
    const Case cases[] = {
        {{R, 0.5, 1, 0}, {1e300, -1e300}}, {{R, 0.5, 1, 0}, {1e6, 3}},
        {{R, 0.5, 1e6, 0}, {1, 1}},        {{R, 1e-300, 1, 0}, {1, 1}},
        {{R, 1e300, 1, 0}, {1, 1}},        {{1e300, 0.5, 1, 0}, {1, 1}},
        {{R, 0.5, 1, 1e20}, {1, 1}},       {{R, 1, 0, 0}, {0, 0}},
        {{R, 0.5, 1, 0}, {-R / 3, 0}},     {{R, 0.5, 1, 0}, {2 * R / 3, 0}},
    };
    for (const Case& c : cases) {
        const LensImages images = BinaryImages(c.lens, c.beta);
        EXPECT_LE(images.Count, 5);
        for (std::int32_t k = 0; k < images.Count; ++k) {
            EXPECT_TRUE(std::isfinite(images.Items[k].Position.X));
            EXPECT_TRUE(std::isfinite(images.Items[k].Position.Y));
            EXPECT_FALSE(std::isnan(images.Items[k].Magnification));
        }
    }
    // Far away only the bright image is left, undeflected and unmagnified to double precision.
    const LensImages far = BinaryImages({R, 0.5, 1, 0}, {1e300, -1e300});
    ASSERT_EQ(far.Count, 1);
    EXPECT_EQ(far.Items[0].Magnification, 1);
}

}  // namespace
}  // namespace lens
