#include "lens/models/finite_source_binary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "lens/models/lens_model.h"
#include "ob03235.h"

namespace lens {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// A lens in units of R (R = 1), the axis along x, as the published values have it.
BinaryLens Binary(double s, double q) { return {1, q, s, 0}; }

double Relative(double value, double expected) { return std::fabs(value - expected) / expected; }

// The binary-lens values of physics.md (converged to 10⁻⁶), each at the two accuracies a fit
// asks for. Both the magnification as a light curve gets it (which may take a shortcut away from
// the caustics) and the contour integration itself must meet the accuracy.
TEST(FiniteSourceBinary, MatchesPublishedBinaryValues)
{
    struct Case {
        double S, Q, X, Y, Rho, Gamma, Expected;
    };
    const Case cases[] = {
        {0.8, 0.1, 0.01, 0.01, 0.01, 0, 18.283382},
        {0.8, 0.1, 0.01, 0.01, 0.01, 0.40964, 18.275274},  // linear limb darkening, u = 0.51
        {1, 1, 0.34, 0, 0.01, 0, 31.238647},                // on the cusp
        {1, 1, 0.2, 0, 0.05, 0, 7.269098},
    };
    for (const Case& c : cases) {
        for (const double accuracy : {1e-3, 1e-5}) {
            SCOPED_TRACE(testing::Message() << "s " << c.S << " q " << c.Q << " at (" << c.X
                                            << ", " << c.Y << ") rho " << c.Rho << " Gamma "
                                            << c.Gamma << " accuracy " << accuracy);
            const FiniteSourceBinary binary(Binary(c.S, c.Q), {c.Rho, c.Gamma}, accuracy);
            EXPECT_LE(Relative(binary.MagnificationAt({c.X, c.Y}), c.Expected), accuracy);
            EXPECT_LE(Relative(binary.ContourMagnification({c.X, c.Y}), c.Expected), accuracy);
            EXPECT_LE(Relative(FiniteSourceBinaryMagnification(Binary(c.S, c.Q), {c.X, c.Y},
                                                               {c.Rho, c.Gamma}, accuracy),
                               c.Expected),
                      accuracy);
        }
    }
}

// A planet of 10⁻⁷ far from its star leaves a point mass to 10⁻⁶: the exact finite-source
// integrals of the point lens (physics.md) check the contour on discs small and large, right on
// the lens and off it, uniform and limb-darkened. A separation of zero is a point mass exactly.
TEST(FiniteSourceBinary, PointMassLimitMatchesExactIntegrals)
{
    struct Case {
        double U, Rho, Gamma, Expected;
    };
    const Case cases[] = {
        {0.001, 0.005, 0, 395.9708},
        {0.001, 0.005, 0.44, 424.942},
        {0.1, 0.01, 0, 10.0500546},
        {0.3, 0.5, 0, 3.7646139},
        {1, 0.5, 0, 1.3810039},
        {0, 1, 0, std::sqrt(5.0)},           // √(1 + 4/ρ²)
        {0, 0.1, 0, std::sqrt(1 + 4 / 0.01)},
    };
    constexpr double Q = 1e-7;
    for (const double s : {10.0, 0.0}) {
        const double host = -s * Q / (1 + Q);
        for (const Case& c : cases) {
            for (const double accuracy : {1e-3, 1e-5}) {
                SCOPED_TRACE(testing::Message() << "s " << s << " u " << c.U << " rho " << c.Rho
                                                << " Gamma " << c.Gamma << " accuracy "
                                                << accuracy);
                const FiniteSourceBinary binary(Binary(s, Q), {c.Rho, c.Gamma}, accuracy);
                EXPECT_LE(Relative(binary.MagnificationAt({host + c.U, 0}), c.Expected),
                          accuracy + 2e-6);
            }
        }
    }
}

// Far from the caustics a small disc is a point source: the magnification (by whichever method
// it chooses) and the contour forced agree with the point-source images of the binary solver
// (TotalMagnification, the models library's own) to the size of the finite-source correction,
// here below 10⁻⁵, or the contour's accuracy. Far out, where a point mass stands in for the
// binary, too.
TEST(FiniteSourceBinary, FarFromCausticsApproachesThePointSource)
{
    struct Case {
        double S, Q, X, Y;
    };
    const Case cases[] = {
        {0.8, 0.1, 0.3, 0.4},   {1, 1, 0.0, 1.2},   {1.12, 0.004, -0.5, 0.3},
        {2.5, 0.3, 1.0, 1.0},   {0.5, 1, 0.7, -0.2}, {1.12, 0.004, 6, -3},
        {1, 1, 40, 25},
    };
    constexpr double Rho = 1e-4;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "s " << c.S << " q " << c.Q << " at (" << c.X << ", "
                                        << c.Y << ")");
        const BinaryLens lens = Binary(c.S, c.Q);
        const double point = TotalMagnification(LensModel{lens}, {c.X, c.Y});
        for (const double accuracy : {1e-3, 1e-5}) {
            const FiniteSourceBinary binary(lens, {Rho, 0}, accuracy);
            EXPECT_LE(Relative(binary.MagnificationAt({c.X, c.Y}), point), 1e-5);
            EXPECT_LE(Relative(binary.ContourMagnification({c.X, c.Y}), point),
                      std::max(accuracy, 1e-5));
        }
    }
}

/// Gould's (2008) hexadecapole from the binary solver's point-source magnifications: an
/// independent method, good where the disc is a few radii from the caustic.
double HexadecapoleOf(const BinaryLens& lens, PlanePoint c, double rho)
{
    const auto a = [&](double r, double angle) {
        return TotalMagnification(LensModel{lens},
                                  {c.X + r * std::cos(angle), c.Y + r * std::sin(angle)});
    };
    const double a0 = a(0, 0);
    const auto ring = [&](double r, double turn) {
        double sum = 0;
        for (std::int32_t j = 0; j < 4; ++j) {
            sum += a(r, turn + j * std::numbers::pi / 2);
        }
        return sum / 4 - a0;
    };
    const double a2 = (16 * ring(rho / 2, 0) - ring(rho, 0)) / 3;
    const double a4 = (ring(rho, 0) + ring(rho, std::numbers::pi / 4)) / 2 - a2;
    return a0 + a2 / 2 + a4 / 3;
}

// Discs of 10⁻⁵ R and 10⁻³ R a few tens of radii inside a fold, where the images are long thin
// arcs: the contour against the hexadecapole of the point-source solver, whose own error there
// is well below 10⁻⁴ (the shortcut itself takes over only farther out at 10⁻⁵).
TEST(FiniteSourceBinary, SmallDiscsBesideAFoldMatchTheHexadecapole)
{
    const BinaryLens lens = Binary(1, 1);
    // Where the line x = 0.1 leaves the equal-mass caustic: five images below, three above.
    double inside = 0;
    double outside = 0.9;
    for (std::int32_t k = 0; k < 60; ++k) {
        const double y = (inside + outside) / 2;
        (ImagesOf(LensModel{lens}, {0.1, y}).Count == 5 ? inside : outside) = y;
    }
    ASSERT_GT(inside, 0.3);
    for (const double rho : {1e-5, 1e-3}) {
        for (const double distance : {20.0, 40.0}) {
            SCOPED_TRACE(testing::Message() << "rho " << rho << ", " << distance
                                            << " radii inside");
            const PlanePoint centre{0.1, inside - distance * rho};
            const double hexadecapole = HexadecapoleOf(lens, centre, rho);
            const FiniteSourceBinary binary(lens, {rho, 0}, 1e-5);
            EXPECT_LE(Relative(binary.ContourMagnification(centre), hexadecapole), 1e-4);
            EXPECT_LE(Relative(binary.MagnificationAt(centre), hexadecapole), 1e-4);
        }
    }
}

// A light curve across a planet's caustic (OGLE-2003-BLG-235's lens, the source's track moved
// on to the caustic): each magnification, whichever shortcut it took, agrees with the contour at
// 10⁻⁶ to the accuracy asked, and every method is used somewhere along the track.
TEST(FiniteSourceBinary, ShortcutsAlongALightCurveKeepTheAccuracy)
{
    const BinaryLens lens = Binary(1.118492277496811, 0.003861855664894637);
    constexpr double Rho = 0.0009026783479118898;
    const double alpha = 43.299712544845 * std::numbers::pi / 180;
    constexpr double U0 = 0.13077424756331346;
    std::vector<PlanePoint> track;
    for (double tau = -0.3; tau <= 0.3; tau += 0.0005) {
        track.push_back({-tau * std::cos(alpha) + U0 * std::sin(alpha),
                         -tau * std::sin(alpha) - U0 * std::cos(alpha)});
    }
    const FiniteSourceBinary reference(lens, {Rho, 0}, 1e-6);
    for (const double accuracy : {1e-3, 1e-5}) {
        const FiniteSourceBinary binary(lens, {Rho, 0}, accuracy);
        std::vector<double> curve(track.size());
        binary.MagnificationsAt(track, curve);
        std::int32_t used[3] = {};
        for (std::size_t k = 0; k < track.size(); ++k) {
            FiniteSourceMethod method{};
            const double single = binary.MagnificationAt(track[k], method);
            ++used[static_cast<std::int32_t>(method)];
            const double exact = reference.ContourMagnification(track[k]);
            ASSERT_LE(Relative(curve[k], exact), accuracy)
                << "accuracy " << accuracy << ", point " << k << " by method "
                << static_cast<std::int32_t>(method);
            ASSERT_LE(Relative(single, exact), accuracy) << "point " << k;
        }
        EXPECT_GT(used[0], 0);
        EXPECT_GT(used[1], 0);
        EXPECT_GT(used[2], 0);
    }
}

// OGLE-2003-BLG-235, the first planet found by microlensing: its 1,535 OGLE and MOA points at the
// published binary-lens fit (MulensModel's example output; α in the convention of Skowron et al.
// 2011), the finite source at every point, each file with its own source and blend flux by
// weighted least squares, give χ² = 1643.60. Within 0.05: the published 1644.32, which took the
// point source away from the anomaly, is out of reach.
TEST(FiniteSourceBinary, PublishedPlanetaryEventHasItsChiSquared)
{
    const std::vector<ob03235::Observations> files = ob03235::ReadFiles(POINTLENS_EVENTS_DATA_DIR);
    ASSERT_EQ(files[0].Time.size() + files[1].Time.size(), 1535U);
    const FiniteSourceBinary binary(Binary(ob03235::S, ob03235::Q), {ob03235::Rho, 0});
    double chi2 = 0;
    for (const ob03235::Observations& data : files) {
        const std::vector<PlanePoint> track = ob03235::Track(data);
        std::vector<double> a(track.size());
        binary.MagnificationsAt(track, a);
        chi2 += ob03235::FileChi2(data, a);
    }
    EXPECT_NEAR(chi2, 1643.60, 0.05);
}

// One prepared lens serves two threads at once (a fit evaluates from both cores): each gets what
// a lone thread gets.
TEST(FiniteSourceBinary, TwoThreadsShareOneLens)
{
    const FiniteSourceBinary binary(Binary(1, 1), {0.02, 0.4});
    std::vector<PlanePoint> track;
    for (std::int32_t k = 0; k < 200; ++k) {
        track.push_back({-0.5 + k * 0.005, 0.02});
    }
    std::vector<double> alone(track.size());
    binary.MagnificationsAt(track, alone);
    std::vector<double> first(track.size());
    std::vector<double> second(track.size());
    std::thread a([&] { binary.MagnificationsAt(track, first); });
    std::thread b([&] { binary.MagnificationsAt(track, second); });
    a.join();
    b.join();
    EXPECT_EQ(first, alone);
    EXPECT_EQ(second, alone);
}

// Nothing a caller passes makes it hang or crash: what is not a lens or a position gives NaN,
// an accuracy out of range is held in range, and extreme but valid lenses and discs give finite
// magnifications of at least one (the mean of magnifications that are all above one).
TEST(FiniteSourceBinary, AnyInputGivesAnAnswer)
{
    EXPECT_TRUE(std::isnan(FiniteSourceBinaryMagnification(Binary(1, 1), {NaN, 0}, {0.01, 0})));
    EXPECT_TRUE(std::isnan(
        FiniteSourceBinaryMagnification(Binary(1, 1), {INFINITY, 0}, {0.01, 0})));
    EXPECT_TRUE(std::isnan(FiniteSourceBinaryMagnification(Binary(1, 0), {0.1, 0}, {0.01, 0})));
    EXPECT_TRUE(std::isnan(FiniteSourceBinaryMagnification(Binary(-1, 1), {0.1, 0}, {0.01, 0})));
    EXPECT_TRUE(std::isnan(FiniteSourceBinaryMagnification(BinaryLens{0, 1, 1, 0}, {0.1, 0},
                                                           {0.01, 0})));
    EXPECT_TRUE(std::isnan(FiniteSourceBinaryMagnification(Binary(1, 1), {0.1, 0}, {-0.01, 0})));
    EXPECT_TRUE(std::isnan(FiniteSourceBinaryMagnification(Binary(1, 1), {0.1, 0}, {NaN, 0})));
    EXPECT_TRUE(std::isnan(FiniteSourceBinaryMagnification(Binary(1, 1), {0.1, 0}, {0.01, NaN})));

    struct Case {
        BinaryLens Lens;
        PlanePoint Centre;
        SourceDisc Disc;
        double Accuracy;
    };
    const Case cases[] = {
        {Binary(1, 1), {0.34, 0}, {0.01, 0}, 0},
        {Binary(1, 1), {0.34, 0}, {0.01, 0}, NaN},
        {Binary(1, 1), {0.34, 0}, {0.01, 0}, INFINITY},
        {Binary(1, 1), {0.34, 0}, {0.01, 0}, -1},
        {Binary(1, 1), {0.34, 0}, {1e-12, 0}, 1e-3},  // a hair of a disc on the cusp
        {Binary(1, 1), {0.34, 0}, {1e3, 0}, 1e-3},    // a disc holding the whole lens
        {Binary(1, 1), {0, 0}, {0.01, 1}, 1e-3},      // fully darkened limb
        {Binary(1e3, 1e-9), {0.5, 0}, {0.01, 0}, 1e-3},
        {Binary(1e-8, 0.5), {0.001, 0}, {0.01, 0}, 1e-3},
        {Binary(1, 1e-12), {0.0, 0.001}, {0.001, 0}, 1e-3},
        {Binary(1, 1), {1e12, -1e12}, {0.01, 0}, 1e-3},
        {Binary(0.3, 0.01), {-300, 1000}, {0.01, 0}, 1e-3},
        {Binary(1.12, 0.004), {-0.5 * 1.12 / 1.004, 0}, {0.001, 0.5}, 1e-7},  // on the star
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "s " << c.Lens.Separation << " q " << c.Lens.MassRatio << " at ("
                     << c.Centre.X << ", " << c.Centre.Y << ") rho " << c.Disc.Radius
                     << " accuracy " << c.Accuracy);
        const double a = FiniteSourceBinaryMagnification(c.Lens, c.Centre, c.Disc, c.Accuracy);
        EXPECT_TRUE(std::isfinite(a));
        EXPECT_GE(a, 1 - 1e-3);
    }
}

}  // namespace
}  // namespace lens
