#include "light_curve_scale.h"

#include "axis_ticks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

/// The round values a logarithmic axis ends at, as multiples of a power of ten: fine enough
/// that a curve from 1 to 1.3 fills most of the height.
constexpr double FineSteps[] = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10};

/// The least round value at or above `value`, and the greatest at or below it.
double RoundUp(double value)
{
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (const double factor : FineSteps) {
        if (factor * power >= value * (1 - 1e-12)) {
            return factor * power;
        }
    }
    return 10 * power;
}

double RoundDown(double value)
{
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    double below = power;
    for (const double factor : FineSteps) {
        if (factor * power <= value * (1 + 1e-12)) {
            below = factor * power;
        }
    }
    return below;
}

}  // namespace

LightCurveScale LightCurveScale::For(std::span<const lens::LightCurveRow> rows, bool logarithmic)
{
    // The body's curves only: the point-source line is cut at the top.
    double highest = 1;
    double lowest = 1;
    for (const lens::LightCurveRow& row : rows) {
        for (const double value : {row.Analytic, row.Mapped, row.RayTraced}) {
            if (std::isfinite(value) && value > 0) {
                highest = std::max(highest, value);
                lowest = std::min(lowest, value);
            }
        }
    }
    LightCurveScale scale;
    scale.logarithmic_ = logarithmic;
    if (logarithmic) {
        scale.bottom_ = RoundDown(lowest / 1.05);
        scale.top_ = RoundUp(highest * 1.05);
    } else {
        scale.bottom_ = 0;
        const double step = TickStep(highest * 1.05);
        scale.top_ = std::ceil(highest * 1.05 / step) * step;
    }
    return scale;
}

double LightCurveScale::Fraction(double value) const
{
    if (value == std::numeric_limits<double>::infinity()) {
        return std::numeric_limits<double>::max();
    }
    if (!logarithmic_) {
        return (value - bottom_) / (top_ - bottom_);
    }
    if (!(value > 0)) {
        return -std::numeric_limits<double>::max();
    }
    return std::log(value / bottom_) / std::log(top_ / bottom_);
}

std::vector<double> LightCurveScale::Ticks() const
{
    std::vector<double> ticks;
    if (!logarithmic_) {
        const double step = TickStep(top_ - bottom_);
        for (int k = 0; bottom_ + k * step <= top_ + step / 2; ++k) {
            ticks.push_back(bottom_ + k * step);
        }
        return ticks;
    }
    // The round values in range: all of them over a narrow range, 1, 2 and 5 times the powers
    // of ten over a wider one, only the powers over many decades.
    const double decades = std::log10(top_ / bottom_);
    const std::vector<double> levels = decades <= 0.7   ? std::vector<double>(std::begin(FineSteps),
                                                                              std::end(FineSteps) - 1)
                                       : decades <= 2.5 ? std::vector<double>{1, 2, 5}
                                                        : std::vector<double>{1};
    for (double power = std::pow(10.0, std::floor(std::log10(bottom_))); power <= top_ * 1.0001;
         power *= 10) {
        for (const double factor : levels) {
            const double value = factor * power;
            if (value >= bottom_ * 0.9999 && value <= top_ * 1.0001) {
                ticks.push_back(value);
            }
        }
    }
    return ticks;
}
