#pragma once

#include <span>
#include <vector>

#include "lens/analysis/light_curve.h"

/// The vertical axis of the light-curve plot. It spans the body's curves (the analytic, mapped
/// and ray-traced totals): the centre pixel's point-source magnification can be a hundred times
/// higher near the lens or a caustic, so it is cut at the top rather than followed.
class LightCurveScale {
public:
    /// The axis for `rows`, linear from 0 or logarithmic.
    static LightCurveScale For(std::span<const lens::LightCurveRow> rows, bool logarithmic);

    bool Logarithmic() const { return logarithmic_; }
    double Bottom() const { return bottom_; }
    double Top() const { return top_; }
    /// Where `value` lies between the bottom (0) and the top (1); above 1 or below 0 outside
    /// the axis. Positive infinity is far above the top.
    double Fraction(double value) const;
    /// The values to mark and label on the axis, from the bottom up.
    std::vector<double> Ticks() const;

private:
    bool logarithmic_ = false;
    double bottom_ = 0;
    double top_ = 1;
};
