/*
 * Pins down, character for character, the text that LightCurveCsv makes of light-curve rows: the
 * header line, the order of the columns, the number format and the newline after each row. The
 * rows are filled by hand and no lens is computed, so their numbers need not fit one another. One
 * test writes a mixed table and an empty one, the other sends each sample value through all five
 * number columns.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "lens/analysis/light_curve_csv.h"

namespace lens {
namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(LightCurveCsv, IsExactAndLocaleFree)
{
    LightCurveRow first;
    first.BodyPosition = -100;
    first.CentreU = 0.1;
    // A third needs sixteen digits to read back as the same double, and all sixteen are written:
    // nine digits are the least shown, not a limit.
    first.Analytic = 1.0 / 3;
    first.Mapped = NaN;
    first.RayTraced = Infinity;
    first.CentrePointSource = 10.037461;
    LightCurveRow second;
    second.BodyPosition = 707;
    second.CentreU = 2;
    second.Analytic = 1.4142135623730951;
    second.Mapped = 0.96;
    second.RayTraced = 1e-7;
    second.CentrePointSource = 1;
    const LightCurveRow rows[] = {first, second};
    EXPECT_EQ(LightCurveCsv(rows),
              "body_position,u_centre,analytic,mapped,ray_traced,centre_point_source\n"
              "-100,0.100000000,0.3333333333333333,nan,inf,10.0374610\n"
              "707,2.00000000,1.4142135623730951,0.960000000,1.00000000e-07,1.00000000\n");
    // Without rows the header line is still written.
    EXPECT_EQ(LightCurveCsv({}),
              "body_position,u_centre,analytic,mapped,ray_traced,centre_point_source\n");
}

TEST(LightCurveCsv, EveryNumberShowsNineSignificantDigits)
{
    // Leading zeros are not significant: a short number is padded until nine digits follow the
    // first that is not zero. Zero has no such digit and shows nine zeros.
    struct Case {
        double value;
        const char* text;
    };
    // 0.012345678 has eight significant digits and gains one zero; 0.0123456789 has nine and stays
    // as it is. In exponent form the padding goes before the e.
    const Case cases[] = {
        {0, "0.00000000"},
        {-0.0, "-0.00000000"},
        {0.012345678, "0.0123456780"},
        {0.0123456789, "0.0123456789"},
        {0.001, "0.00100000000"},
        {0.5, "0.500000000"},
        {1, "1.00000000"},
        {123456789, "123456789"},
        {1234567890, "1234567890"},
        {-2.5, "-2.50000000"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-5, "5.00000000e-05"},
        {1e20, "1.00000000e+20"},
        {-Infinity, "-inf"},
    };
    for (const Case& c : cases) {
        // BodyPosition keeps its default, which the expected text takes to be 0.
        LightCurveRow row;
        row.CentreU = c.value;
        row.Analytic = c.value;
        row.Mapped = c.value;
        row.RayTraced = c.value;
        row.CentrePointSource = c.value;
        const LightCurveRow rows[] = {row};
        const std::string t = c.text;
        EXPECT_EQ(LightCurveCsv(rows),
                  "body_position,u_centre,analytic,mapped,ray_traced,centre_point_source\n0," +
                      t + "," + t + "," + t + "," + t + "," + t + "\n")
            << c.text;
    }
}

}  // namespace
}  // namespace lens
