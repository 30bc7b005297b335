#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stop_token>

#include "lens/analysis/light_curve.h"
#include "lens/analysis/magnification_map.h"
#include "lens/core/frame.h"
#include "lens/core/scroll_offset.h"

namespace lens {
namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// A size x size body, bright inside a disc of `radius` about pixel (size / 2, size / 2).
SpriteBitmap Disc(std::int32_t size, double radius)
{
    SpriteBitmap body(size, size, 0x000000);
    for (std::int32_t j = 0; j < size; ++j) {
        for (std::int32_t i = 0; i < size; ++i) {
            const double dx = i - size / 2;
            const double dy = j - size / 2;
            if (dx * dx + dy * dy <= radius * radius) {
                body.Row(j)[i] = 0xFFFFFF;
            }
        }
    }
    return body;
}

/// The sweep position that puts column i of the body at lens-plane x.
std::int32_t PositionPutting(std::int32_t column, std::int32_t x)
{
    return x - column + 320;
}

TEST(LightCurve, MagnificationOfAPointSource)
{
    struct Case {
        double u, total;
    };
    const Case cases[] = {
        {1, 3 / std::sqrt(5.0)},
        {2, 6 / (2 * std::sqrt(8.0))},
        {0.5, 2.25 / (0.5 * std::sqrt(4.25))},
        {0, Infinity},
        {1e8, 1},
        {1e300, 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Magnification(c.u), c.total) << c.u;
    }
}

TEST(LightCurve, CentrePixelIsAtTheHalvedSize)
{
    struct Case {
        std::int32_t width, height, position;
        Extended verticalOffset;
        double u;
    };
    const Case cases[] = {
        {5, 5, PositionPutting(2, 30), 38, 1},  // centre pixel (2, 2) at (30, 40)
        {4, 3, PositionPutting(2, 0), -1, 0},   // centre pixel (2, 1) at the lens centre
        {101, 100, PositionPutting(50, -100), -50, 2},
    };
    for (const Case& c : cases) {
        const LightCurveRow row =
            MeasureFrame(SpriteBitmap(c.width, c.height, 0xFFFFFF),
                         GeometryForImage(707, 467, c.verticalOffset), c.position);
        EXPECT_DOUBLE_EQ(row.CentreU, c.u) << c.width << "x" << c.height;
        // Right behind the centre a point source has no images; elsewhere the outer one is
        // magnified (A + 1) / 2 and the inner one, of the other parity, (A - 1) / 2.
        ASSERT_EQ(row.CentreImages.Count, c.u == 0 ? 0 : 2);
        if (c.u > 0) {
            EXPECT_DOUBLE_EQ(row.CentreImages.Items[0].Magnification, (Magnification(c.u) + 1) / 2);
            EXPECT_DOUBLE_EQ(row.CentreImages.Items[1].Magnification,
                             -(Magnification(c.u) - 1) / 2);
        }
    }
}

TEST(LightCurve, TotalsOfBodiesFarFromAndRightBehindTheLens)
{
    // Far from the lens (12 R in a wide image) the outer image is the body, barely changed, and
    // the inner one a speck. The image counts are of whole pixels, which decide a little on the
    // edges.
    const LightCurveRow far = MeasureFrame(
        SpriteBitmap(60, 60, 0xFFFFFF), GeometryForImage(1401, 467, -30), PositionPutting(30, 600));
    EXPECT_NEAR(far.Analytic, 1, 0.001);
    EXPECT_NEAR(far.Mapped, 1, 0.02);
    EXPECT_NEAR(far.RayTraced, 1, 0.02);

    // A disc behind the lens is seen as a ring several times its area. The ray trace fills that
    // ring as the analytic total predicts; the mapped images, two pixels per body pixel at most,
    // cannot.
    for (const double radius : {20.0, 25.0, 35.0}) {
        const SpriteBitmap disc = Disc(81, radius);
        const LightCurveRow row =
            MeasureFrame(disc, GeometryForImage(707, 467, -40), PositionPutting(40, 0));
        EXPECT_GT(row.Analytic, 2.5) << radius;
        EXPECT_NEAR(row.RayTraced / row.Analytic, 1, 0.05) << radius;
        EXPECT_LT(row.Mapped, row.Analytic) << radius;
        EXPECT_LE(row.Mapped, 2) << radius;
    }
}

TEST(LightCurve, MappedAndTracedTotalsArePerBrightPixel)
{
    // Far from the lens a body whose left half is dark: its images light about as many pixels
    // as it has bright ones, half its whole area.
    SpriteBitmap body(60, 60, 0x000000);
    for (std::int32_t j = 0; j < 60; ++j) {
        std::fill_n(body.Row(j) + 30, 30, 0xFFFFFF);
    }
    const LightCurveRow far =
        MeasureFrame(body, GeometryForImage(1401, 467, -30), PositionPutting(30, 600));
    EXPECT_NEAR(far.Analytic, 1, 0.001);
    EXPECT_NEAR(far.Mapped, 1, 0.02);
    EXPECT_NEAR(far.RayTraced, 1, 0.02);
}

/// The mean of TotalMagnification over the bright pixels at `position`, non-finite values left
/// out, one pixel at a time: the point mass's expected total.
double PlainAnalytic(const SpriteBitmap& body, const LensModel& model, std::int32_t position,
                     double verticalOffset)
{
    double sum = 0;
    std::int64_t count = 0;
    for (std::int32_t j = 0; j < body.Height(); ++j) {
        for (std::int32_t i = 0; i < body.Width(); ++i) {
            const double value = TotalMagnification(
                model, {i + static_cast<double>(position) - SweepShift, j + verticalOffset});
            if (IsBright(body.Pixel(i, j)) && std::isfinite(value)) {
                sum += value;
                ++count;
            }
        }
    }
    return count == 0 ? NaN : sum / static_cast<double>(count);
}

TEST(LightCurve, AnalyticTotalsFollowTheLensModel)
{
    // An irregular body with a bright pixel that passes right over the centre, where neither
    // the point mass nor the isothermal sphere has a finite magnification.
    SpriteBitmap body = Disc(21, 8);
    body.Row(10)[3] = 0xFFFFFF;
    body.Row(4)[10] = 0x000000;
    const std::vector<std::int32_t> order = SweepOrder(120, 21);
    for (const LensModel& model : {LensModel{PointMass{50}}, LensModel{PointMass{17.5}}}) {
        const std::vector<double> curve = AnalyticCurve(body, order, -10, model);
        for (std::size_t k = 0; k < order.size(); ++k) {
            ASSERT_NEAR(curve[k], PlainAnalytic(body, model, order[k], -10), 1e-12 * curve[k])
                << order[k];
        }
    }
    // The isothermal sphere's pixels are small squares: each the mean of its magnification over
    // the square, here against a midpoint rule of 32 × 32 point samples a pixel (the centre's
    // 1 / |β| is integrable, and no sample lies on it).
    const IsothermalSphere sis{30};
    const std::vector<double> curve = AnalyticCurve(body, order, -10, sis);
    for (const std::int32_t position : {-21, 1, 40, 55, 60, 75, 100}) {
        double sum = 0;
        std::int64_t bright = 0;
        for (std::int32_t j = 0; j < body.Height(); ++j) {
            for (std::int32_t i = 0; i < body.Width(); ++i) {
                if (!IsBright(body.Pixel(i, j))) {
                    continue;
                }
                ++bright;
                for (int a = 0; a < 32; ++a) {
                    for (int b = 0; b < 32; ++b) {
                        sum += TotalMagnification(
                                   sis, {i + position - SweepShift + (a + 0.5) / 32 - 0.5,
                                         j - 10 + (b + 0.5) / 32 - 0.5}) /
                               1024;
                    }
                }
            }
        }
        const auto k = static_cast<std::size_t>(
            std::find(order.begin(), order.end(), position) - order.begin());
        ASSERT_LT(k, order.size());
        EXPECT_NEAR(curve[k], sum / static_cast<double>(bright), 0.01 * curve[k]) << position;
    }
    // A single pixel at |β| = 2R shows one image, 1 + R / |β| = 1.5; at |β| = R / 2 two,
    // 2R / |β| = 4: over its square, to a ray or two of the hundred shot.
    const std::int32_t positions[] = {320 + 60, 320 + 15};
    const std::vector<double> sphere =
        AnalyticCurve(SpriteBitmap(1, 1, 0xFFFFFF), positions, 0, sis);
    EXPECT_NEAR(sphere[0], 1.5, 0.02);
    EXPECT_NEAR(sphere[1], 4, 0.04);
    // The point mass of a ring radius is the curve of that ring radius.
    EXPECT_EQ(AnalyticCurve(body, order, -10, PointMass{17.5}),
              AnalyticCurve(body, order, -10, 17.5));
}

TEST(LightCurve, AStoppedAnalyticCurveEndsEarlyWithoutHarm)
{
    // Stopped before it begins, and part of the way (after its first row of pixels), the
    // shooting of a binary's curve comes back with one value a position; without a stop the same
    // call gives the whole curve, near 1 and above far from the lens and at the caustic.
    const SpriteBitmap body = Disc(21, 8);
    std::vector<std::int32_t> order;  // across the lens
    for (std::int32_t position = SweepShift - 60; position <= SweepShift + 40; ++position) {
        order.push_back(position);
    }
    const LensModel binary = BinaryLens{30, 1, 1, 0};
    std::stop_source before;
    before.request_stop();
    std::stop_source during;
    int pieces = 0;
    for (const MapControl& control :
         {MapControl{before.get_token(), {}},
          MapControl{during.get_token(), [&](double) {
                         if (++pieces == 1) {
                             during.request_stop();
                         }
                     }}}) {
        EXPECT_EQ(AnalyticCurve(body, order, -4, binary, &control).size(), order.size());
    }
    EXPECT_GE(pieces, 1);
    const std::vector<double> whole = AnalyticCurve(body, order, -4, binary);
    EXPECT_TRUE(std::all_of(whole.begin(), whole.end(), [](double v) { return v > 0.95; }));
    EXPECT_GT(*std::max_element(whole.begin(), whole.end()), 2);
}

TEST(LightCurve, OtherLensesAreTracedAndMappedThroughTheirImages)
{
    // The designed frames map only the point mass; another lens's mapped images are its Images
    // view, each bright pixel drawn at its images, while the ray trace and the centre pixel's
    // images follow the lens.
    const SpriteBitmap body = Disc(41, 15);
    const LightCurveRow sphere = MeasureFrame(
        body, GeometryForImage(707, 467, -20, IsothermalSphere{50}), PositionPutting(20, 10));
    // At most two images a pixel, and near the centre the images stretch past a pixel apart.
    EXPECT_GT(sphere.Mapped, 1);
    EXPECT_LE(sphere.Mapped, 2);
    EXPECT_LT(sphere.Mapped, sphere.Analytic);
    EXPECT_GT(sphere.RayTraced, 1.5);
    EXPECT_NEAR(sphere.RayTraced / sphere.Analytic, 1, 0.1);
    // The centre pixel at (10, 0), inside the cut: images at R + 10 and R - 10 on either side.
    ASSERT_EQ(sphere.CentreImages.Count, 2);
    EXPECT_DOUBLE_EQ(sphere.CentreImages.Items[0].Position.X, 60);
    EXPECT_DOUBLE_EQ(sphere.CentreImages.Items[1].Position.X, -40);
    EXPECT_DOUBLE_EQ(sphere.CentreU, 0.2);

    const LightCurveRow point =
        MeasureFrame(body, GeometryForImage(707, 467, -20, PointMass{50}), PositionPutting(20, 10));
    EXPECT_FALSE(std::isnan(point.Mapped));
    EXPECT_NE(point.RayTraced, sphere.RayTraced);
}

TEST(LightCurve, ABodyWithoutLightHasNoTotalsAndTheCentrePixelIsLeftOut)
{
    const LightCurveGeometry geometry = GeometryForImage(707, 467, 0);
    const LightCurveRow dark = MeasureFrame(SpriteBitmap(10, 10, 0x0000FF), geometry, 300);
    EXPECT_TRUE(std::isnan(dark.Analytic));
    EXPECT_TRUE(std::isnan(dark.Mapped));
    EXPECT_TRUE(std::isnan(dark.RayTraced));

    // One bright pixel exactly at the lens centre: as a point it has no images and is left out of
    // the mean. Traced as the square it is, it shows as a ring about half a pixel wide, where
    // |β| = 2 |θ - R| or so stays within the square: near 2πR × 0.56 pixels.
    const LightCurveRow centre = MeasureFrame(SpriteBitmap(1, 1, 0xFFFFFF), geometry, 320);
    EXPECT_TRUE(std::isnan(centre.Analytic));
    EXPECT_EQ(centre.Mapped, 0);
    EXPECT_NEAR(centre.RayTraced, 176, 30);

    // With a second pixel beside it, the mean is that pixel's A alone.
    const LightCurveRow pair = MeasureFrame(SpriteBitmap(2, 1, 0xFFFFFF), geometry, 320);
    EXPECT_DOUBLE_EQ(pair.Analytic, Magnification(1.0 / 50));
    const std::int32_t positions[] = {320};
    EXPECT_DOUBLE_EQ(AnalyticCurve(SpriteBitmap(2, 1, 0xFFFFFF), positions, 0, 50)[0],
                     pair.Analytic);
}

TEST(LightCurve, SweepOrderFollowsTheFramesOfAForwardRun)
{
    struct Case {
        std::int32_t imageWidth, bodyWidth;
        std::vector<std::int32_t> order;
    };
    const Case cases[] = {
        {3, 2, {1, 2, 3, -2, -1, 0}},
        {1, 0, {1, 0}},
        {0, 1, {-1, 0}},
        {-5, -5, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SweepOrder(c.imageWidth, c.bodyWidth), c.order) << c.imageWidth;
    }
    const std::vector<std::int32_t> designed = SweepOrder(707, 100);
    ASSERT_EQ(designed.size(), 808U);
    EXPECT_EQ(designed.front(), 1);
    EXPECT_EQ(designed[706], 707);
    EXPECT_EQ(designed[707], -100);
    EXPECT_EQ(designed.back(), 0);
}

TEST(LightCurve, BodyIsPartlyOutsideWhereAColumnLeavesTheImage)
{
    // The designed image: surface x 0 is lens-plane x -353, surface x 706 is lens-plane x 353.
    const LightCurveGeometry geometry = GeometryForImage(707, 467, -50);
    const std::pair<std::int32_t, bool> cases[] = {
        {PositionPutting(0, -353), false},      // column 0 on the first surface column
        {PositionPutting(0, -354), true},       // ... one to the left of it
        {PositionPutting(99, 353), false},      // column 99 on the last surface column
        {PositionPutting(99, 354), true},       // ... one to the right of it
        {300, false},                           // behind the lens
        {-100, true},                           // where a forward sweep wraps to
        {707, true},                            // where it wraps from
        {std::numeric_limits<std::int32_t>::max(), true},
        {std::numeric_limits<std::int32_t>::min(), true},
    };
    for (const auto& [position, outside] : cases) {
        EXPECT_EQ(BodyPartlyOutside(geometry, 100, position), outside) << position;
    }
    // A body wider than the image is never wholly inside it.
    EXPECT_TRUE(BodyPartlyOutside(geometry, 708, PositionPutting(0, -353)));
}

TEST(LightCurve, TheWholeSweepAgreesWithSingleFrames)
{
    // A small image keeps the sweep short; the body is off-centre and irregular, with a bright
    // pixel that passes exactly over the lens centre.
    SpriteBitmap body = Disc(31, 12);
    body.Row(3)[27] = 0xFFFFFF;
    body.Row(20)[14] = 0x000000;
    const LightCurveGeometry geometry = GeometryForImage(301, 201, -20);
    const std::vector<LightCurveRow> rows = MeasureSweep(body, geometry);
    const std::vector<std::int32_t> order = SweepOrder(301, 31);
    ASSERT_EQ(rows.size(), order.size());
    const std::vector<double> analytic = AnalyticCurve(body, order, -20, 50);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].BodyPosition, order[k]);
        ASSERT_EQ(rows[k].Analytic, analytic[k]) << order[k];
        // Frames measured one after another on one surface match frames measured alone.
        if (k % 37 == 0 || order[k] == 305 || order[k] == 306) {
            const LightCurveRow alone = MeasureFrame(body, geometry, order[k]);
            EXPECT_EQ(rows[k].Analytic, alone.Analytic) << order[k];
            EXPECT_EQ(rows[k].Mapped, alone.Mapped) << order[k];
            EXPECT_EQ(rows[k].RayTraced, alone.RayTraced) << order[k];
            EXPECT_EQ(rows[k].CentreU, alone.CentreU) << order[k];
        }
    }
    // Scattered positions take another path through AnalyticCurve, to the same numbers.
    const std::int32_t scattered[] = {-30000, 306, 150, 30000};
    const std::vector<double> curve = AnalyticCurve(body, scattered, -20, 50);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(curve[k], MeasureFrame(body, geometry, scattered[k]).Analytic) << scattered[k];
    }
}

TEST(LightCurve, PeaksOfTheDesignedSweep)
{
    // A body whose light is concentrated like the shipped galaxy's, at the two offsets the scroll
    // bar gives it: the run start's (position 29, above the lens) and the centred one (50).
    const SpriteBitmap body = Disc(100, 30);
    struct Case {
        std::int32_t scrollPosition;
        double peak;
        double tolerance;
    };
    const Case cases[] = {{29, 1.07, 0.01}, {50, 3.45, 0.1}};
    for (const Case& c : cases) {
        const Extended offset = OffsetFromPosition(c.scrollPosition, 233, 100);
        const std::vector<std::int32_t> order = SweepOrder(707, 100);
        const std::vector<double> curve =
            AnalyticCurve(body, order, static_cast<double>(offset), 50);
        const auto peak = std::max_element(curve.begin(), curve.end());
        EXPECT_NEAR(*peak, c.peak, c.tolerance) << c.scrollPosition;
        // The peak comes when the body's middle column passes the lens.
        EXPECT_EQ(order[static_cast<std::size_t>(peak - curve.begin())], 270) << c.scrollPosition;
    }
}

}  // namespace
}  // namespace lens
