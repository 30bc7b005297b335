#pragma once

// Which rays a magnification map shoots: the lens model flattened to numbers and the lens-plane
// pixels whose rays can land in the map's area. The shooting loops (magnification_map.cpp, once
// per SIMD target) read it.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "lens/analysis/magnification_map.h"
#include "lens_equation.h"

namespace lens::magnification_map_detail {
/// How the lens equation is computed: one shooting loop is compiled for each.
enum class Kind { PointMass, Binary, Isothermal };

/// A half-open run [Begin, End) of lens-plane pixel columns, in surface x.
struct Span {
    std::int64_t Begin = 0;
    std::int64_t End = 0;
    std::int64_t Length() const { return End > Begin ? End - Begin : 0; }
};

/// One map to shoot: the model flattened to numbers, where rays land and which lens-plane pixels
/// are shot. Pixel coordinates are the surface's; θ = (x - CenterX, CenterY - y).
struct Job {
    Kind Model = Kind::PointMass;
    double Ring = 0;  ///< R
    lens_equation::BinaryNumbers Binary;  ///< a binary's masses
    double CenterX = 0;
    double CenterY = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t RaysPerSide = 1;
    /// Rows [Top, Bottom) of lens-plane pixels, of which each row shoots the columns of the grown
    /// area [Left, Right) when within [AreaTop, AreaBottom), and the chord of the core disc.
    std::int64_t Top = 0;
    std::int64_t Bottom = 0;
    std::int64_t Left = 0;
    std::int64_t Right = 0;
    std::int64_t AreaTop = 0;
    std::int64_t AreaBottom = 0;
    double CoreRadius = -1;  ///< negative when there is no core disc

    /// The columns of row y that are shot, in at most two runs.
    int RowSpans(std::int64_t y, Span (&spans)[2]) const
    {
        int count = 0;
        Span area;
        if (y >= AreaTop && y < AreaBottom && Left < Right) {
            area = {Left, Right};
        }
        const Span core = CoreChord(y);
        if (area.Length() > 0 && core.Length() > 0 && core.Begin <= area.End &&
            area.Begin <= core.End) {
            spans[count++] = {std::min(area.Begin, core.Begin), std::max(area.End, core.End)};
            return count;
        }
        // minmax keeps both runs even when they begin together (an empty area span {0, 0} beside
        // a chord from column 0), where min and max would both return the first.
        const auto [first, second] = std::minmax(area, core, ByBegin);
        for (const Span& span : {first, second}) {
            if (span.Length() > 0) {
                spans[count++] = span;
            }
        }
        return count;
    }

private:
    static bool ByBegin(const Span& a, const Span& b) { return a.Begin < b.Begin; }

    /// The pixels of row y whose rays can lie within CoreRadius of the centre, with a pixel to
    /// spare on every side for rounding.
    Span CoreChord(std::int64_t y) const
    {
        if (CoreRadius < 0) {
            return {};
        }
        const double radius = CoreRadius + 1;
        const double dy = std::max(0.0, std::fabs(static_cast<double>(y) - CenterY) - 0.5);
        if (dy > radius) {
            return {};
        }
        const double half = std::sqrt(radius * radius - dy * dy) + 1;
        return {static_cast<std::int64_t>(std::floor(CenterX - half)),
                static_cast<std::int64_t>(std::ceil(CenterX + half)) + 1};
    }
};


/// The job of a map, checked: throws std::invalid_argument as ComputeMagnificationMap says.
Job MakeJob(const LensModel& model, const MapArea& area, std::int32_t raysPerSide);

/// The rays of lens-plane pixel row `row`.
std::int64_t RowRays(const Job& job, std::int64_t row);

/// The rays of the whole job.
std::int64_t CountRays(const Job& job);

}  // namespace lens::magnification_map_detail
