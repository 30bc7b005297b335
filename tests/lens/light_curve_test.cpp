#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "lens/light_curve.h"
#include "lens/scroll_offset.h"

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
        const ImageMagnifications images = MagnificationsOfImages(c.u);
        EXPECT_DOUBLE_EQ(images.Outer, (c.total + 1) / 2) << c.u;
        EXPECT_DOUBLE_EQ(images.Inner, (c.total - 1) / 2) << c.u;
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
        EXPECT_DOUBLE_EQ(row.CentreOuter, (Magnification(c.u) + 1) / 2);
        EXPECT_DOUBLE_EQ(row.CentreInner, (Magnification(c.u) - 1) / 2);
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

TEST(LightCurve, CsvIsExactAndLocaleFree)
{
    LightCurveRow first;
    first.BodyPosition = -100;
    first.CentreU = 0.1;
    first.Analytic = 1.0 / 3;
    first.Mapped = NaN;
    first.RayTraced = Infinity;
    LightCurveRow second;
    second.BodyPosition = 707;
    second.CentreU = 2;
    second.Analytic = 1.4142135623730951;
    second.Mapped = 0.96;
    second.RayTraced = 1e-7;
    const LightCurveRow rows[] = {first, second};
    EXPECT_EQ(LightCurveCsv(rows),
              "body_position,u_centre,analytic,mapped,ray_traced\n"
              "-100,0.100000000,0.3333333333333333,nan,inf\n"
              "707,2.00000000,1.4142135623730951,0.960000000,1.00000000e-07\n");
    EXPECT_EQ(LightCurveCsv({}), "body_position,u_centre,analytic,mapped,ray_traced\n");
}

}  // namespace
}  // namespace lens
