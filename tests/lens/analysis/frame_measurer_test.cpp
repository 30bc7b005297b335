#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lens/analysis/frame_measurer.h"
#include "lens/analysis/light_curve.h"

namespace lens {
namespace {

/// An irregular body: a bright block with a dark notch and a stray bright pixel.
SpriteBitmap Blotch()
{
    SpriteBitmap body(23, 17, 0x000000);
    for (std::int32_t j = 2; j < 15; ++j) {
        for (std::int32_t i = 3; i < 20; ++i) {
            body.Row(j)[i] = (i + j) % 7 == 0 ? 0x000000 : 0xE0C0FF;
        }
    }
    body.Row(0)[22] = 0xFFFFFF;
    return body;
}

/// Same numbers, NaN matching NaN.
void ExpectSameRow(const LightCurveRow& a, const LightCurveRow& b)
{
    EXPECT_EQ(a.BodyPosition, b.BodyPosition);
    for (const auto& [x, y] : {std::pair{a.CentreU, b.CentreU}, std::pair{a.Mapped, b.Mapped},
                               std::pair{a.RayTraced, b.RayTraced}}) {
        EXPECT_TRUE(x == y || (std::isnan(x) && std::isnan(y))) << x << " " << y;
    }
    ASSERT_EQ(a.CentreImages.Count, b.CentreImages.Count);
    for (std::int32_t k = 0; k < a.CentreImages.Count; ++k) {
        EXPECT_EQ(a.CentreImages.Items[k].Magnification, b.CentreImages.Items[k].Magnification);
    }
}

TEST(FrameMeasurer, OneMeasurerInAnyOrderGivesWhatFreshOnesGive)
{
    // One measurer reuses its surface position after position, forwards, backwards and again;
    // every row is what a measurer made for that position alone gives, whatever came before.
    const SpriteBitmap body = Blotch();
    const std::int32_t positions[] = {300, 301, 340, 290, -23, 250, 340, 330, 100000, 300};
    const LensModel models[] = {PointMass{50}, PointMass{21.5}, IsothermalSphere{40},
                                BinaryLens{50, 0.5, 1.2, 60}};
    for (const LensModel& model : models) {
        const LightCurveGeometry geometry = GeometryForImage(401, 241, -8.5L, model);
        FrameMeasurer measurer(body, geometry);
        for (const std::int32_t position : positions) {
            SCOPED_TRACE(position);
            const LightCurveRow row = measurer.Measure(position);
            EXPECT_TRUE(std::isnan(row.Analytic));
            ExpectSameRow(row, FrameMeasurer(body, geometry).Measure(position));
            const LightCurveRow frame = MeasureFrame(body, geometry, position);
            ExpectSameRow(row, frame);
            const std::int32_t one[] = {position};
            EXPECT_EQ(frame.Analytic, AnalyticCurve(body, one, -8.5, model)[0]);
        }
    }
}

TEST(FrameMeasurer, TheCentrePixelIsASourceWhereItLies)
{
    // The centre pixel (11, 8) runs along lens-plane y = 12, off the diagonal, past a binary
    // whose axis is the x axis: x and y taken for one another give another magnification.
    const SpriteBitmap body = Blotch();
    const LensModel model = BinaryLens{50, 0.3, 1.1, 0};
    FrameMeasurer measurer(body, GeometryForImage(401, 241, 4, model));
    for (const std::int32_t position : {250, 280, 300, 310, 330, 350, 380}) {
        const double x = 11 + position - SweepShift;
        SCOPED_TRACE(x);
        const LightCurveRow row = measurer.Measure(position);
        EXPECT_DOUBLE_EQ(row.CentreU, std::hypot(x, 12.0) / 50);
        EXPECT_DOUBLE_EQ(row.CentrePointSource, TotalMagnification(model, {x, 12}));
        double sum = 0;
        for (std::int32_t k = 0; k < row.CentreImages.Count; ++k) {
            sum += std::fabs(row.CentreImages.Items[k].Magnification);
        }
        EXPECT_NEAR(row.CentrePointSource, sum, 1e-9 * sum);
    }
}

}  // namespace
}  // namespace lens
