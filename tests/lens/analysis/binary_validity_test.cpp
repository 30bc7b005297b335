// One validity rule for a binary lens, and every consumer keeps to it: an invalid lens has no
// images, no curves, and no map; a valid one, whichever way round its masses are named, has all
// three.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "lens/analysis/caustics.h"
#include "lens/analysis/magnification_map.h"
#include "lens/models/binary_frame.h"
#include "lens/models/binary_lens.h"

namespace lens {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

TEST(BinaryValidity, EveryConsumerRefusesTheSameLenses)
{
    struct Case {
        std::string name;
        BinaryLens lens;
        bool valid;
    };
    const Case cases[] = {
        {"planet", {50, 0.001, 1.2, 0}, true},
        {"masses named the other way round", {50, 4, 0.9, 30}, true},
        {"close masses", {50, 0.5, 0.3, 0}, true},
        {"no second mass", {50, 0, 1.2, 0}, false},
        {"negative mass ratio", {50, -0.2, 1.2, 0}, false},
        {"negative separation", {50, 0.3, -1, 0}, false},
        {"negative ring radius", {-50, 0.3, 1, 0}, false},
        {"infinite mass ratio", {50, Infinity, 1, 0}, false},
        {"separation not a number", {50, 0.3, NaN, 0}, false},
        {"angle not finite", {50, 0.3, 1, Infinity}, false},
    };
    const MapArea area{40, 30, 20, 15};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValid(c.lens), c.valid);
        const LensImages images = BinaryImages(c.lens, {3, 7});
        const LensCurves curves = CurvesOf(c.lens);
        if (c.valid) {
            EXPECT_GE(images.Count, 3);
            EXPECT_FALSE(curves.Critical.empty());
            EXPECT_EQ(ComputeMagnificationMap(c.lens, area, 2).Values.size(), 40U * 30U);
        } else {
            EXPECT_EQ(images.Count, 0);
            EXPECT_TRUE(curves.Critical.empty());
            EXPECT_TRUE(curves.Caustics.empty());
            EXPECT_THROW(ComputeMagnificationMap(c.lens, area, 2), std::invalid_argument);
        }
    }
}

}  // namespace
}  // namespace lens
