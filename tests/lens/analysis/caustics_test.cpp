#include "lens/analysis/caustics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>

#include "lens/models/binary_lens.h"

namespace lens {
namespace {

double Distance(PlanePoint a, PlanePoint b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

/// The largest gap between neighbouring points of any of the curves, the closing one included.
double LargestGap(const std::vector<ClosedCurve>& curves)
{
    double gap = 0;
    for (const ClosedCurve& curve : curves) {
        for (std::size_t i = 0; i < curve.size(); ++i) {
            gap = std::max(gap, Distance(curve[i], curve[(i + 1) % curve.size()]));
        }
    }
    return gap;
}

/// Inside by the even-odd rule over all the curves: binary caustics neither cross nor nest.
bool Inside(const std::vector<ClosedCurve>& curves, PlanePoint p)
{
    bool inside = false;
    for (const ClosedCurve& curve : curves) {
        for (std::size_t i = 0, j = curve.size() - 1; i < curve.size(); j = i++) {
            const PlanePoint a = curve[i];
            const PlanePoint b = curve[j];
            if ((a.Y > p.Y) != (b.Y > p.Y) && p.X < (b.X - a.X) * (p.Y - a.Y) / (b.Y - a.Y) + a.X) {
                inside = !inside;
            }
        }
    }
    return inside;
}

double DistanceToCurves(const std::vector<ClosedCurve>& curves, PlanePoint p)
{
    double nearest = INFINITY;
    for (const ClosedCurve& curve : curves) {
        for (const PlanePoint& point : curve) {
            nearest = std::min(nearest, Distance(point, p));
        }
    }
    return nearest;
}

/// The smallest gap between neighbouring points of any of the curves, the closing one included.
double SmallestGap(const std::vector<ClosedCurve>& curves)
{
    double gap = INFINITY;
    for (const ClosedCurve& curve : curves) {
        for (std::size_t i = 0; i < curve.size(); ++i) {
            gap = std::min(gap, Distance(curve[i], curve[(i + 1) % curve.size()]));
        }
    }
    return gap;
}

/// Every curve is closed and fine (neighbours at most a pixel apart, and never the same point,
/// not even where two tracks join), every critical point has det J = 0, and caustic k is
/// critical curve k mapped through the lens equation.
void ExpectSoundCurves(const BinaryLens& lens, const LensCurves& curves)
{
    ASSERT_EQ(curves.Critical.size(), curves.Caustics.size());
    EXPECT_LE(LargestGap(curves.Critical), 1.0);
    EXPECT_LE(LargestGap(curves.Caustics), 1.0);
    EXPECT_GT(SmallestGap(curves.Critical), 0.0);
    EXPECT_GT(SmallestGap(curves.Caustics), 0.0);
    for (std::size_t k = 0; k < curves.Critical.size(); ++k) {
        const ClosedCurve& critical = curves.Critical[k];
        ASSERT_EQ(critical.size(), curves.Caustics[k].size());
        ASSERT_GT(critical.size(), 8U);
        for (std::size_t i = 0; i < critical.size(); ++i) {
            ASSERT_NEAR(JacobianDeterminant(lens, critical[i]), 0, 1e-9) << k << " " << i;
            ASSERT_LE(Distance(SourceOf(lens, critical[i]), curves.Caustics[k][i]), 1e-9);
        }
    }
}

TEST(Caustics, EqualMassesAtUnitSeparation)
{
    // The six-cusp caustic reaches ±0.340625 R along the axis and ±0.654761 R across it. A large
    // R makes the points fine enough in units of R to find the off-axis cusps to six digits.
    const double r = 500;
    const LensCurves curves = CurvesOf(BinaryLens{r, 1, 1, 0});
    ASSERT_EQ(curves.Caustics.size(), 1U);
    double left = 0, right = 0, bottom = 0, top = 0;
    for (const PlanePoint& p : curves.Caustics[0]) {
        left = std::min(left, p.X / r);
        right = std::max(right, p.X / r);
        bottom = std::min(bottom, p.Y / r);
        top = std::max(top, p.Y / r);
    }
    EXPECT_NEAR(right, 0.340625, 5e-7);
    EXPECT_NEAR(left, -0.340625, 5e-7);
    EXPECT_NEAR(top, 0.654761, 5e-7);
    EXPECT_NEAR(bottom, -0.654761, 5e-7);
}

TEST(Caustics, TopologyChangesAtTheBoundaries)
{
    struct Case {
        double q, close, wide;
    };
    // s_c from (1+q)²/(27q) (1 - s_c⁴)³ = s_c⁸, s_w = √((1 + q^{1/3})³/(1 + q)).
    const Case cases[] = {{1, 0.70711, 2}, {0.1, 0.76941, 1.68922}, {0.001, 0.93125, 1.15311}};
    for (const Case& c : cases) {
        struct Side {
            double s;
            std::size_t caustics;
        };
        const double margin = 2e-4;
        for (const Side side :
             {Side{c.close - margin, 3}, Side{c.close + margin, 1}, Side{c.wide - margin, 1},
              Side{c.wide + margin, 2}, Side{c.close / 2, 3}, Side{c.wide * 2, 2}}) {
            const BinaryLens lens{50, c.q, side.s, 35};
            const LensCurves curves = CurvesOf(lens);
            EXPECT_EQ(curves.Caustics.size(), side.caustics) << "q " << c.q << " s " << side.s;
            ExpectSoundCurves(lens, curves);
        }
    }
}

TEST(Caustics, PlanetaryAndCentralCausticsOfAPlanet)
{
    // A planet of q << 1 at s > 1: a planetary caustic about s - 1/s from the host on the
    // planet's side, and a central caustic at the host about 4q/(s - 1/s)² wide along the axis
    // (Chung et al. 2005).
    for (const double s : {1.6, 2.0, 3.0}) {
        const double q = 1e-4;
        const BinaryLens lens{50, q, s, 0};
        const double host = MassesOf(lens)[0].Position.X / lens.RingRadius;
        const LensCurves curves = CurvesOf(lens);
        ASSERT_EQ(curves.Caustics.size(), 2U);
        std::vector<double> centres;
        std::vector<double> widths;
        for (const ClosedCurve& caustic : curves.Caustics) {
            double left = INFINITY, right = -INFINITY;
            for (const PlanePoint& p : caustic) {
                left = std::min(left, p.X / lens.RingRadius);
                right = std::max(right, p.X / lens.RingRadius);
            }
            centres.push_back((left + right) / 2 - host);
            widths.push_back(right - left);
        }
        const std::size_t central = std::fabs(centres[0]) < std::fabs(centres[1]) ? 0 : 1;
        const double shift = s - 1 / s;
        EXPECT_NEAR(centres[1 - central], shift, 0.02 * shift) << s;
        EXPECT_NEAR(centres[central], 0, 0.001) << s;
        EXPECT_NEAR(widths[central], 4 * q / (shift * shift), 0.1 * 4 * q / (shift * shift)) << s;
    }
}

TEST(Caustics, SourcesInsideACausticHaveFiveImages)
{
    const BinaryLens lenses[] = {
        {50, 1, 1, 0}, {50, 0.1, 0.6, 20}, {300, 0.01, 1.6, -100}, {50, 0.5, 2.2, 45}};
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-1.2, 1.2);
    std::uniform_real_distribution<double> unit(-1, 1);
    for (const BinaryLens& lens : lenses) {
        const LensCurves curves = CurvesOf(lens);
        std::int32_t five = 0;
        for (std::int32_t k = 0; k < 3000; ++k) {
            // Sources anywhere, and sources a few pixels from a caustic on either side.
            const ClosedCurve& near =
                curves.Caustics[static_cast<std::size_t>(k) % curves.Caustics.size()];
            const PlanePoint on = near[static_cast<std::size_t>(k * 37) % near.size()];
            const PlanePoint beta =
                k % 2 == 0 ? PlanePoint{coordinate(random) * lens.RingRadius,
                                        coordinate(random) * lens.RingRadius}
                           : PlanePoint{on.X + 4 * unit(random), on.Y + 4 * unit(random)};
            if (DistanceToCurves(curves.Caustics, beta) < 1) {
                continue;
            }
            const std::int32_t count = BinaryImages(lens, beta).Count;
            EXPECT_EQ(count, Inside(curves.Caustics, beta) ? 5 : 3) << beta.X << " " << beta.Y;
            five += count == 5;
        }
        EXPECT_GT(five, 0);
        // Right beside the caustic, on either side, the images still hold.
        const ClosedCurve& caustic = curves.Caustics[0];
        for (std::size_t i = 0; i < caustic.size(); i += 7) {
            const double offset =
                std::pow(10.0, -2 - 5 * std::fabs(unit(random))) * lens.RingRadius;
            const PlanePoint beta{caustic[i].X + offset * unit(random),
                                  caustic[i].Y + offset * unit(random)};
            const LensImages images = BinaryImages(lens, beta);
            ASSERT_TRUE(images.Count == 3 || images.Count == 5) << images.Count;
            for (std::int32_t j = 0; j < images.Count; ++j) {
                EXPECT_LE(Distance(SourceOf(lens, images.Items[j].Position), beta),
                          1e-6 * lens.RingRadius);
            }
        }
    }
}

TEST(Caustics, RingsOfThePointMassAndTheIsothermalSphere)
{
    for (const double r : {50.0, 3.0, 1e5}) {
        const LensCurves point = CurvesOf(PointMass{r});
        const LensCurves sphere = CurvesOf(IsothermalSphere{r});
        for (const LensCurves* curves : {&point, &sphere}) {
            ASSERT_EQ(curves->Critical.size(), 1U);
            ASSERT_EQ(curves->Caustics.size(), 1U);
            for (const PlanePoint& p : curves->Critical[0]) {
                EXPECT_NEAR(std::hypot(p.X, p.Y), r, 1e-9 * r);
            }
        }
        EXPECT_LE(LargestGap(point.Critical), std::max(1.0, r / CurveFinestRadius));
        // The point mass maps its whole ring to the centre; the sphere's cut is the ring again.
        ASSERT_EQ(point.Caustics[0].size(), 1U);
        EXPECT_EQ(Distance(point.Caustics[0][0], {0, 0}), 0);
        EXPECT_LE(LargestGap(sphere.Caustics), std::max(1.0, r / CurveFinestRadius));
        for (const PlanePoint& p : sphere.Caustics[0]) {
            EXPECT_NEAR(std::hypot(p.X, p.Y), r, 1e-9 * r);
        }
    }
}

TEST(Caustics, UnusableLensesHaveNoCurves)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const LensModel models[] = {PointMass{0},
                                PointMass{NaN},
                                IsothermalSphere{-1},
                                IsothermalSphere{Inf},
                                BinaryLens{50, 0, 1, 0},
                                BinaryLens{50, NaN, 1, 0},
                                BinaryLens{50, 1, -1, 0},
                                BinaryLens{Inf, 1, 1, 0},
                                BinaryLens{50, 1, 1, NaN}};
    for (const LensModel& model : models) {
        const LensCurves curves = CurvesOf(model);
        EXPECT_TRUE(curves.Critical.empty());
        EXPECT_TRUE(curves.Caustics.empty());
    }
    // Two masses in one place are the point mass.
    EXPECT_EQ(CurvesOf(BinaryLens{50, 0.3, 0, 0}).Critical.size(), 1U);
}

TEST(Caustics, ExtremeLensesGiveFiniteCurvesOfBoundedSize)
{
    struct Case {
        BinaryLens lens;
        std::size_t curves;
    };
    // Far-apart, vanishing, overwhelming and all but coinciding masses; rings far larger than
    // any picture and far smaller than a pixel.
    const Case cases[] = {{{50, 1, 1e6, 0}, 2},  {{50, 1e-300, 1, 0}, 2}, {{50, 1e300, 1, 0}, 2},
                          {{50, 1, 1e-9, 0}, 3}, {{1e9, 0.5, 1, 0}, 1},   {{1e-300, 1, 1, 0}, 1},
                          {{50, 4, 1.2, 10}, 1}};
    for (const Case& c : cases) {
        const LensCurves curves = CurvesOf(c.lens);
        EXPECT_EQ(curves.Caustics.size(), c.curves) << c.lens.MassRatio << " " << c.lens.Separation;
        std::size_t points = 0;
        for (const std::vector<ClosedCurve>* list : {&curves.Critical, &curves.Caustics}) {
            for (const ClosedCurve& curve : *list) {
                points += curve.size();
                for (const PlanePoint& p : curve) {
                    ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
                }
            }
        }
        EXPECT_LT(points, 1000000U);
    }
    // A ratio above one names the same lens with the masses swapped.
    const LensCurves swapped = CurvesOf(BinaryLens{50, 4, 1.2, 10});
    const LensCurves plain = CurvesOf(BinaryLens{50, 0.25, 1.2, 190});
    ASSERT_EQ(swapped.Caustics.size(), plain.Caustics.size());
    EXPECT_EQ(swapped.Caustics[0].size(), plain.Caustics[0].size());
}

TEST(Caustics, CurvesAreDrawnAsConnectedLinesInTwoColours)
{
    constexpr ColorValue Critical = 0x00FF00;
    constexpr ColorValue Caustic = 0xFF0000;
    DrawingSurface surface(200, 160);
    surface.SetBrushColor(Black);
    surface.FillRect(0, 0, 200, 160);
    DrawLensCurves(CurvesOf(PointMass{50}), 90, 70, Critical, Caustic, surface);
    std::int32_t ring = 0;
    for (std::int32_t y = 0; y < 160; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) {
            const ColorValue c = surface.GetPixel(x, y);
            if (c == Critical) {
                ++ring;
                EXPECT_NEAR(std::hypot(x - 90, y - 70), 50, 0.75) << x << " " << y;
                // A closed 1-pixel line: every pixel has two neighbours on it at least.
                std::int32_t neighbours = 0;
                for (std::int32_t dy = -1; dy <= 1; ++dy) {
                    for (std::int32_t dx = -1; dx <= 1; ++dx) {
                        neighbours +=
                            (dx != 0 || dy != 0) && surface.GetPixel(x + dx, y + dy) == Critical;
                    }
                }
                EXPECT_GE(neighbours, 2) << x << " " << y;
            } else if (c != Black) {
                EXPECT_EQ(c, Caustic);
                EXPECT_EQ(x, 90);
                EXPECT_EQ(y, 70);
            }
        }
    }
    EXPECT_GT(ring, 280);
    EXPECT_EQ(surface.GetPixel(140, 70), Critical);  // x right
    EXPECT_EQ(surface.GetPixel(90, 20), Critical);   // y up
    EXPECT_EQ(surface.GetPixel(90, 70), Caustic);    // caustics over critical curves
}

TEST(Caustics, AnAngledBinaryIsDrawnWhereItsCurvePointsAre)
{
    // At 30 degrees the curves are symmetric about neither axis, so a curve drawn upside down or
    // mirrored misses its points.
    constexpr ColorValue Critical = 0x00FF00;
    constexpr ColorValue Caustic = 0xFF0000;
    constexpr std::int32_t centerX = 100;
    constexpr std::int32_t centerY = 80;
    const LensCurves curves = CurvesOf(BinaryLens{40, 0.5, 1.1, 30});
    DrawingSurface surface(200, 160);
    surface.SetBrushColor(Black);
    surface.FillRect(0, 0, 200, 160);
    DrawLensCurves(curves, centerX, centerY, Critical, Caustic, surface);

    using Pixel = std::pair<std::int32_t, std::int32_t>;
    const auto pixelsOf = [](const std::vector<ClosedCurve>& set) {
        std::set<Pixel> pixels;
        for (const ClosedCurve& curve : set) {
            for (const PlanePoint& p : curve) {
                pixels.emplace(static_cast<std::int32_t>(std::nearbyint(centerX + p.X)),
                               static_cast<std::int32_t>(std::nearbyint(centerY - p.Y)));
            }
        }
        return pixels;
    };
    const std::set<Pixel> critical = pixelsOf(curves.Critical);
    const std::set<Pixel> caustic = pixelsOf(curves.Caustics);
    // Every point's pixel is drawn (a caustic may cover a critical curve)...
    for (const std::set<Pixel>* points : {&critical, &caustic}) {
        for (const auto& [x, y] : *points) {
            ASSERT_NE(surface.GetPixel(x, y), Black) << x << "," << y;
        }
    }
    // ...and every drawn pixel lies on a line between neighbouring points of its own colour,
    // which are at most a pixel apart.
    const auto nearOne = [](const std::set<Pixel>& points, std::int32_t x, std::int32_t y) {
        for (std::int32_t dy = -1; dy <= 1; ++dy) {
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                if (points.contains({x + dx, y + dy})) {
                    return true;
                }
            }
        }
        return false;
    };
    std::int32_t drawn = 0;
    for (std::int32_t y = 0; y < 160; ++y) {
        for (std::int32_t x = 0; x < 200; ++x) {
            const ColorValue c = surface.GetPixel(x, y);
            if (c == Black) {
                continue;
            }
            ++drawn;
            ASSERT_TRUE(c == Critical || c == Caustic) << x << "," << y;
            ASSERT_TRUE(nearOne(c == Critical ? critical : caustic, x, y)) << x << "," << y;
        }
    }
    EXPECT_GT(drawn, 200);
}

TEST(Caustics, CurvesFarOffOrHugeDrawOnlyWhatIsOnTheSurface)
{
    DrawingSurface surface(64, 48);
    surface.SetBrushColor(Black);
    surface.FillRect(0, 0, 64, 48);
    // A lens far off the surface draws nothing; a ring far larger than the surface crosses it
    // once, as a line from edge to edge.
    DrawLensCurves(CurvesOf(BinaryLens{50, 1, 1, 0}), -100000, 5, Red, White, surface);
    DrawLensCurves(CurvesOf(PointMass{1e9}), 32, 1000000000 + 24, Red, White, surface);
    std::int32_t lit = 0;
    for (std::int32_t y = 0; y < 48; ++y) {
        for (std::int32_t x = 0; x < 64; ++x) {
            if (surface.GetPixel(x, y) != Black) {
                ++lit;
                EXPECT_EQ(y, 24) << x;
            }
        }
    }
    EXPECT_EQ(lit, 64);
}

}  // namespace
}  // namespace lens
