#include <gtest/gtest.h>

#include <cstdint>

#include "lens/analysis/magnification_map.h"
#include "lens/models/finite_source_binary.h"

namespace lens {
namespace {

/// The mean of the map over a disc of radius r pixels centred on the map's centre: each pixel
/// weighted by the share of it inside the disc (sampled 8 × 8).
double DiscMean(const MagnificationMap& map, double r)
{
    const double cx = (map.Area.Width - 1) / 2.0;
    const double cy = (map.Area.Height - 1) / 2.0;
    double sum = 0;
    double weights = 0;
    for (std::int32_t y = 0; y < map.Area.Height; ++y) {
        for (std::int32_t x = 0; x < map.Area.Width; ++x) {
            std::int32_t inside = 0;
            for (std::int32_t b = 0; b < 8; ++b) {
                for (std::int32_t a = 0; a < 8; ++a) {
                    const double dx = x - 0.5 + (a + 0.5) / 8 - cx;
                    const double dy = y - 0.5 + (b + 0.5) / 8 - cy;
                    inside += dx * dx + dy * dy <= r * r ? 1 : 0;
                }
            }
            sum += inside * static_cast<double>(map.At(x, y));
            weights += inside;
        }
    }
    return sum / weights;
}

// Inverse ray shooting (an independent method: no polynomial, no roots) over a small map around
// each disc, K = 16 rays a pixel side, averaged over the disc. Points step across folds and
// cusps of the equal-mass caustic, the close binary's central caustic and a planet's caustic,
// with discs from a twentieth to the whole ring radius. The map's own error (its noise and the
// disc drawn in pixels 24 across) is some 10⁻³.
TEST(FiniteSourceBinary, AgreesWithRayShootingAcrossCaustics)
{
    struct Case {
        double S, Q, X, Y, Rho;
    };
    const Case cases[] = {
        {1, 1, 0.25, 0, 0.05},     // inside, near the fold
        {1, 1, 0.32, 0.05, 0.05},  // straddling the cusp's fold
        {1, 1, 0.36, 0, 0.05},     // straddling the cusp at 0.3406
        {1, 1, 0.42, 0, 0.05},     // its edge just touching the cusp
        {0.8, 0.1, 0.0, 0.05, 0.05},
        {1.12, 0.004, 0.22, 0.02, 0.05},  // across the planet's caustic
        {1, 1, 0.1, 0.3, 0.3},
        {1, 1, 0.3, 0.2, 1.0},
    };
    constexpr std::int32_t Pixels = 24;  // the disc's diameter on the map
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "s " << c.S << " q " << c.Q << " at (" << c.X << ", "
                                        << c.Y << ") rho " << c.Rho);
        const double ringRadius = Pixels / (2 * c.Rho);
        const BinaryLens lens{ringRadius, c.Q, c.S, 0};
        constexpr std::int32_t Side = Pixels + 3;
        const double half = (Side - 1) / 2.0;
        const MapArea area{Side, Side, half - c.X * ringRadius, half + c.Y * ringRadius};
        const MagnificationMap map = ComputeMagnificationMap(LensModel{lens}, area, 16);
        ASSERT_FALSE(map.Values.empty());
        const double rays = DiscMean(map, Pixels / 2.0);
        const FiniteSourceBinary binary(lens, {c.Rho * ringRadius, 0});
        const double contour = binary.MagnificationAt({c.X * ringRadius, c.Y * ringRadius});
        EXPECT_NEAR(contour / rays, 1, 4e-3) << "contour " << contour << ", rays " << rays;
    }
}

}  // namespace
}  // namespace lens
