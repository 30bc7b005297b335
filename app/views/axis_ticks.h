#pragma once

#include <cmath>

/// A round step that cuts `span` into about `marks` parts: 1, 2 or 5 times a power of ten. The
/// plots' axes mark and label their values at multiples of it.
inline double TickStep(double span, int marks = 5)
{
    if (!(span > 0) || !std::isfinite(span)) {
        return 1;
    }
    const double rough = span / marks;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            return factor * power;
        }
    }
    return 10 * power;
}
