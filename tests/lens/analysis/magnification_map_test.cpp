/*
 * Checks ComputeMagnificationMap, which shoots K × K rays per pixel from the lens plane back to
 * the source plane and gives each map pixel the number landing in it divided by K². The maps are
 * held against cases with known answers: no lensing, closed formulas, the cusps of an equal-mass
 * binary, and a slow reference that shoots its rays one by one. The remaining tests cover
 * agreement between SIMD targets, stopping, progress reports and refused input.
 */
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "lens/analysis/light_curve.h"
#include "lens/analysis/magnification_map.h"

namespace lens {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// The map's value as a count of rays.
std::int64_t RayCount(const MagnificationMap& map, std::int32_t x, std::int32_t y)
{
    // The map stores rays / K² as a float, so multiplying by K² only comes near the whole count
    // and rounding restores it: two rays at K = 3 are stored as about 0.2222 and come back as 2.
    const double k = map.RaysPerSide;
    return std::llround(static_cast<double>(map.At(x, y)) * k * k);
}

/// Counts rays as the definition says, one at a time through SourceOf, over a lens-plane box far
/// larger than any image can lie in: x, y from -margin to size + margin.
std::vector<std::int64_t> ShootEveryRay(const LensModel& model, const MapArea& area, std::int32_t k,
                                        std::int32_t margin)
{
    std::vector<std::int64_t> counts(static_cast<std::size_t>(area.Width * area.Height), 0);
    const double inverseK = 1.0 / k;
    for (std::int32_t row = -margin; row < area.Height + margin; ++row) {
        for (std::int32_t b = 0; b < k; ++b) {
            // Rows count downwards while lens-plane y points up, hence the subtraction. The rays
            // sit at the centres of k equal strips of the pixel: for k = 4 at -0.375, -0.125,
            // 0.125 and 0.375 from its middle.
            const double ty = area.CenterY - (row + ((b + 0.5) / k - 0.5));
            for (std::int32_t column = -margin; column < area.Width + margin; ++column) {
                for (std::int32_t a = 0; a < k; ++a) {
                    const double tx = (column - 0.5 - area.CenterX) + (a + 0.5) * inverseK;
                    const PlanePoint beta = SourceOf(model, {tx, ty});
                    // Pixel centres have whole coordinates, so rounding finds the pixel that holds
                    // the source point: 9.7 and 10.3 both belong to pixel 10.
                    const double x = std::nearbyint(area.CenterX + beta.X);
                    const double y = std::nearbyint(area.CenterY - beta.Y);
                    // The bounds are tested on the doubles, before the casts: a ray passing close
                    // to a mass can be thrown farther than an integer type can hold.
                    if (x >= 0 && x < area.Width && y >= 0 && y < area.Height) {
                        ++counts[static_cast<std::size_t>(y) * area.Width +
                                 static_cast<std::size_t>(x)];
                    }
                }
            }
        }
    }
    return counts;
}

TEST(MagnificationMap, WithoutLensingEveryPixelIsExactlyOne)
{
    const MapArea area{23, 17, 10.3, 7.6};
    for (const LensModel& model : {LensModel{PointMass{0}}, LensModel{IsothermalSphere{0}},
                                   LensModel{BinaryLens{0, 0.3, 1.2, 40}}}) {
        // 1 and 64 are the ends of the accepted range; 0 and 65 are refused in the last test.
        for (const std::int32_t k : {1, 3, 10, 64}) {
            SCOPED_TRACE(testing::Message() << "model " << model.index() << ", K = " << k);
            const MagnificationMap map = ComputeMagnificationMap(model, area, k);
            ASSERT_EQ(map.Values.size(), 23U * 17U);
            for (const float value : map.Values) {
                ASSERT_EQ(value, 1.0F);
            }
            // Undeflected rays return to the pixel they left, so each of the 391 pixels receives
            // its K² rays: 3519 in all at K = 3. RaysShot is compared with the forecast instead,
            // since it may also count rays that land outside the area.
            EXPECT_EQ(map.RaysLanded, std::int64_t{23 * 17} * k * k);
            EXPECT_EQ(map.RaysShot, RaysToShoot(model, area, k));
            EXPECT_FALSE(map.Cancelled);
        }
    }
}

TEST(MagnificationMap, PointMassFollowsTheAnalyticMagnificationOverAnnuli)
{
    // One quadrant around a lens at the bottom-left corner, out to u = 3.
    constexpr double ring = 40;
    const MapArea area{121, 121, 0, 120};
    const MagnificationMap map = ComputeMagnificationMap(PointMass{ring}, area, 20);
    // The annuli start at radius 4, u = 0.1, because the formula grows without bound towards the
    // centre. There its value at a pixel's centre, used for the expected sum, departs from the
    // mean over the pixel's square, which the map measures.
    for (std::int32_t radius = 4; radius <= 120; ++radius) {
        double measured = 0;
        double expected = 0;
        std::int32_t pixels = 0;
        for (std::int32_t y = 0; y < area.Height; ++y) {
            for (std::int32_t x = 0; x < area.Width; ++x) {
                const double r = std::hypot(x - area.CenterX, area.CenterY - y);
                if (std::fabs(r - radius) <= 0.5) {
                    measured += map.At(x, y);
                    expected += Magnification(r / ring);
                    ++pixels;
                }
            }
        }
        ASSERT_GT(pixels, 0);
        EXPECT_NEAR(measured / expected, 1.0, 0.01) << "u = " << radius / ring;
    }
}

TEST(MagnificationMap, FarFromTheLensEveryPixelIsOne)
{
    // The lens lies 2000 pixels left of the first column. The isothermal sphere falls off slowest,
    // as 1 + R / |β|: with R = 1 that is 1.0005 at most, while R = 20 would give 1.01 and use up
    // the whole tolerance.
    const MapArea area{48, 32, -2000, 16};
    for (const LensModel& model : {LensModel{PointMass{20}}, LensModel{IsothermalSphere{1}},
                                   LensModel{BinaryLens{20, 0.2, 1.5, 75}}}) {
        SCOPED_TRACE(testing::Message() << "model " << model.index());
        const MagnificationMap map = ComputeMagnificationMap(model, area, 10);
        for (const float value : map.Values) {
            ASSERT_NEAR(value, 1.0, 0.01);
        }
    }
}

TEST(MagnificationMap, EveryRayThatLandsInTheAreaIsShotAndCountedOnce)
{
    struct Case {
        const char* name;
        LensModel model;
        MapArea area;
        std::int32_t k;
        /// Rays that may land in another pixel than the reference's: a ray whose source point
        /// falls within rounding of a pixel edge may go either way.
        std::int64_t differing;
    };
    const Case cases[] = {
        {"point mass, centre inside", PointMass{12}, {40, 30, 17.3, 12.6}, 4, 2},
        {"point mass, centre outside", PointMass{12}, {40, 30, -9, 41}, 4, 2},
        {"binary", BinaryLens{12, 0.1, 0.8, 30}, {40, 30, 21, 14}, 4, 2},
        {"wide binary, centre outside", BinaryLens{10, 1, 2.5, 100}, {40, 30, 52, -6}, 4, 2},
        {"isothermal sphere", IsothermalSphere{12}, {40, 30, 19.5, 15}, 4, 2},
        // The core disc reaches above the grown area, and its chords there begin at column 0,
        // where the area's rows are empty: both runs begin together.
        {"core chords beside empty area rows", PointMass{10.6835}, {32, 59, 12.89, -10.718}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t k = c.k;
        const MagnificationMap map = ComputeMagnificationMap(c.model, c.area, k);
        // The margin must take in every ray that can land in the area, or the reference itself
        // would be short. It makes the box 220 × 210 pixels, 739,200 rays at K = 4, so the areas
        // have to stay small.
        const std::vector<std::int64_t> reference = ShootEveryRay(c.model, c.area, k, 90);
        std::int64_t counted = 0;
        std::int64_t expected = 0;
        std::int64_t differing = 0;
        for (std::int32_t y = 0; y < c.area.Height; ++y) {
            for (std::int32_t x = 0; x < c.area.Width; ++x) {
                const std::int64_t count = RayCount(map, x, y);
                const std::int64_t want = reference[static_cast<std::size_t>(y * c.area.Width + x)];
                counted += count;
                expected += want;
                // A ray that lands in a neighbouring pixel counts twice here, as one missing and
                // one extra, so a limit of 2 allows for a single such ray.
                differing += std::llabs(count - want);
            }
        }
        EXPECT_EQ(counted, map.RaysLanded);
        // Guards against a case in which no ray lands, where two empty maps would agree and prove
        // nothing.
        EXPECT_GT(expected, 0);
        EXPECT_LE(differing, c.differing) << "of " << expected << " rays";
        EXPECT_EQ(map.RaysShot, RaysToShoot(c.model, c.area, k));
        EXPECT_LE(map.RaysLanded, map.RaysShot);
    }
}

TEST(MagnificationMap, EqualMassesPeakAtTheCuspsOnTheAxis)
{
    // s = 1, q = 1: the caustic reaches ±0.340625 R along the lens axis.
    constexpr double ring = 60;
    // The lens centre is at column 50, row 2, and the axis angle is 0, so both cusps lie on the
    // middle row, the one that is searched.
    const MapArea area{101, 5, 50, 2};
    const MagnificationMap map = ComputeMagnificationMap(BinaryLens{ring, 1, 1, 0}, area, 20);
    const auto peak = [&map](std::int32_t from, std::int32_t to) {
        std::int32_t best = from;
        for (std::int32_t x = from; x < to; ++x) {
            if (map.At(x, 2) > map.At(best, 2)) {
                best = x;
            }
        }
        return best;
    };
    // A pixel averages the magnification over its square, and near a cusp the high values fill
    // a wedge that opens inwards from the tip as d^(3/2): the brightest pixel lies just inside
    // the tip (by 0.6 to 1.4 px for R from 20 to 100 px, whatever K), never outside it.
    const double cusp = 0.340625 * ring;
    // Each search covers one side of the centre, leaving out column 50, so that it meets one cusp
    // only.
    const double left = peak(0, 50);
    const double right = peak(51, 101);
    // The cusps fall at 50 ± 20.4375, that is 29.56 and 70.44. The bounds therefore admit columns
    // 30 and 31 on the left, 69 and 70 on the right.
    EXPECT_GE(left, 50 - cusp);
    EXPECT_LE(left, 50 - cusp + 1.5);
    EXPECT_LE(right, 50 + cusp);
    EXPECT_GE(right, 50 + cusp - 1.5);
}

TEST(MagnificationMap, EverySimdTargetGivesTheSameMap)
{
    const LensModel model = BinaryLens{15, 0.4, 0.9, 20};
    const MapArea area{37, 29, 18, 13.5};
    // Computed before any target is forced, with the one Highway chooses for this processor.
    const MagnificationMap best = ComputeMagnificationMap(model, area, 7);
    for (const std::int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        const MagnificationMap map = ComputeMagnificationMap(model, area, 7);
        // Exact equality: a single ray rounded into another pixel by one instruction set would
        // show.
        EXPECT_EQ(map.Values, best.Values);
        EXPECT_EQ(map.RaysLanded, best.RaysLanded);
    }
    // Zero lifts the restriction, which would otherwise hold for later tests in the same process.
    // The checks in the loop are EXPECTs, which do not return, so a mismatch still gets here.
    hwy::SetSupportedTargetsForTest(0);
}

TEST(MagnificationMap, StopsBetweenPiecesWhenAsked)
{
    const LensModel model = PointMass{30};
    const MapArea area{200, 150, 100, 75};
    const std::int64_t rays = RaysToShoot(model, area, 10);

    std::stop_source before;
    before.request_stop();
    // The stop is already requested and there is no progress callback: not one ray may be shot.
    const MapControl stopped{before.get_token(), {}};
    const MagnificationMap none = ComputeMagnificationMap(model, area, 10, &stopped);
    EXPECT_TRUE(none.Cancelled);
    EXPECT_TRUE(none.Values.empty());
    EXPECT_EQ(none.RaysShot, 0);

    std::stop_source during;
    // The first progress report requests the stop, so some work is done but not all of it. Further
    // reports may follow; asking again has no effect.
    const MapControl control{during.get_token(), [&during](double) { during.request_stop(); }};
    const MagnificationMap part = ComputeMagnificationMap(model, area, 10, &control);
    EXPECT_TRUE(part.Cancelled);
    // A partial map is not handed out: its counts would be too low, with nothing in the values to
    // show it.
    EXPECT_TRUE(part.Values.empty());
    EXPECT_GT(part.RaysShot, 0);
    EXPECT_LT(part.RaysShot, rays);
}

TEST(MagnificationMap, ReportsProgressUpToTheWhole)
{
    const MapArea area{120, 80, 60, 40};
    std::atomic<int> reports = 0;
    std::atomic<double> most = 0;
    // The default stop token can never be stopped. The callback touches only atomics, so it may
    // run on several threads at once.
    const MapControl control{{}, [&](double share) {
                                 ++reports;
                                 double seen = most.load();
                                 // Keeps the largest share seen. When another thread gets in
                                 // first, the failed exchange reloads seen: with share 0.5 and
                                 // 0.75 just stored, the loop ends and 0.75 stays.
                                 while (share > seen && !most.compare_exchange_weak(seen, share)) {
                                 }
                                 EXPECT_GT(share, 0.0);
                                 EXPECT_LE(share, 1.0);
                             }};
    const MagnificationMap map = ComputeMagnificationMap(PointMass{20}, area, 10, &control);
    EXPECT_FALSE(map.Cancelled);
    EXPECT_GT(reports.load(), 1);
    // The largest report is checked, not the last, so the order in which reports arrive does not
    // matter.
    EXPECT_DOUBLE_EQ(most.load(), 1.0);
}

TEST(MagnificationMap, RefusesWhatItCannotShoot)
{
    const MapArea area{10, 10, 5, 5};
    EXPECT_THROW(ComputeMagnificationMap(PointMass{5}, area, 0), std::invalid_argument);
    EXPECT_THROW(ComputeMagnificationMap(PointMass{5}, area, 65), std::invalid_argument);
    EXPECT_THROW(ComputeMagnificationMap(PointMass{5}, {-1, 10, 5, 5}, 10), std::invalid_argument);
    // One pixel high and one ray per pixel: the side alone is over the limit, not the amount of
    // work.
    EXPECT_THROW(ComputeMagnificationMap(PointMass{5}, {MaxMapSide + 1, 1, 5, 5}, 1),
                 std::invalid_argument);
    // NaN needs a case of its own, as it compares false with every limit.
    EXPECT_THROW(ComputeMagnificationMap(PointMass{NaN}, area, 10), std::invalid_argument);
    EXPECT_THROW(ComputeMagnificationMap(BinaryLens{5, 1, NaN, 0}, area, 10),
                 std::invalid_argument);
    // This centre is finite, yet so far away that adding a pixel's offset to it changes nothing.
    EXPECT_THROW(ComputeMagnificationMap(PointMass{5}, {10, 10, 1e300, 5}, 10),
                 std::invalid_argument);
    // A ring radius of ten million pixels would shoot about 10^16 rays.
    EXPECT_THROW(ComputeMagnificationMap(PointMass{1e7}, area, 10), std::invalid_argument);
    // A width of zero is valid, unlike -1, and gives an empty map that is not marked as cancelled.
    // Empty Values alone therefore do not mean that the work was stopped.
    const MagnificationMap empty = ComputeMagnificationMap(PointMass{5}, {0, 10, 5, 5}, 10);
    EXPECT_TRUE(empty.Values.empty());
    EXPECT_FALSE(empty.Cancelled);
    EXPECT_EQ(empty.RaysShot, 0);
}

}  // namespace
}  // namespace lens
