#include "lens/analysis/caustics.h"

#include "lens/analysis/light_curve_csv.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include "lens/models/binary_lens.h"
#include "lens/models/overloaded.h"
#include "lens/models/polynomial_roots.h"

namespace lens {

namespace {

using detail::Complex;
using Roots = std::array<Complex, 4>;
using Permutation = std::array<std::int32_t, 4>;
using Track = std::vector<Complex>;

constexpr double TwoPi = 2 * std::numbers::pi;

/// The largest gap between neighbouring points, in pixels, that a lens of ring radius r gets.
double SpacingFor(double r)
{
    return r <= CurveFinestRadius ? CurveSpacing : r / CurveFinestRadius;
}

bool IsUsableRadius(double r) { return std::isfinite(r) && r > 0; }

/// A circle about the centre with every chord at most `spacing` long (a chord is shorter than its
/// arc, 2πr/n).
ClosedCurve Circle(double radius, double spacing)
{
    const double count = std::max(8.0, std::ceil(TwoPi * radius / spacing));
    const auto n = static_cast<std::int32_t>(count);
    ClosedCurve circle(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) {
        const double angle = TwoPi * k / n;
        circle[static_cast<std::size_t>(k)] = {radius * std::cos(angle), radius * std::sin(angle)};
    }
    return circle;
}

/// det J = 0 where the shear γ = m1/(z̄ - z1)² + m2/(z̄ - z2)² has size one. Its conjugate equal
/// to e^{-it} and the denominators cleared give the quartic (Witt 1990)
///     e^{-it} (z - z1)² (z - z2)² - m1 (z - z2)² - m2 (z - z1)² = 0,
/// and with P = (z - z1)(z - z2) = z² + p1 z + p0 its coefficients are these.
detail::Coefficients<4> CriticalQuartic(const BinaryFrame& frame, double t)
{
    const double m1 = frame.m1;
    const double m2 = frame.m2;
    const double z1 = frame.z1;
    const double z2 = frame.z2;
    const Complex e = std::polar(1.0, -t);
    const double p1 = -(z1 + z2);
    const double p0 = z1 * z2;
    return {e * (p0 * p0) - (m1 * z2 * z2 + m2 * z1 * z1),
            e * (2 * p1 * p0) + 2 * (m1 * z2 + m2 * z1), e * (p1 * p1 + 2 * p0) - (m1 + m2),
            e * (2 * p1), e};
}

/// The four points of the critical curve at phase t, refined from `roots` when `warm`.
void SolveCritical(const BinaryFrame& frame, double t, Roots& roots, bool warm)
{
    const detail::Coefficients<4> quartic = CriticalQuartic(frame, t);
    if (warm && detail::AberthRefine<4>(quartic, 4, roots, 30)) {
        return;
    }
    detail::SpreadStarts<4>(quartic, 4, roots);
    detail::AberthRefine<4>(quartic, 4, roots, 100);
}

/// The order of `next` that continues each root of `previous` with the nearest: the one of the
/// 24 orders that moves the roots least in all.
Permutation NearestContinuation(const Roots& previous, const Roots& next)
{
    Permutation order{0, 1, 2, 3};
    Permutation best = order;
    double bestMove = INFINITY;
    do {
        double move = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            move += std::abs(next[static_cast<std::size_t>(order[k])] - previous[k]);
        }
        if (move < bestMove) {
            bestMove = move;
            best = order;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

/// How far root k of `roots` is from the nearest of the others.
double GapAround(const Roots& roots, std::size_t k)
{
    double gap = INFINITY;
    for (std::size_t j = 0; j < 4; ++j) {
        if (j != k) {
            gap = std::min(gap, std::abs(roots[j] - roots[k]));
        }
    }
    return gap;
}

/// Follows the four roots of the critical quartic as t goes from 0 to 2π, in steps small
/// enough that every root and its image move at most `spacing` (units of R) and each root moves
/// less than a quarter of its distance to the others, so that its successor is unmistakably the
/// nearest. A budget of solves bounds the work whatever the lens; once it is spent, the steps
/// only grow.
std::array<Track, 4> FollowCriticalRoots(const BinaryFrame& frame, double spacing)
{
    constexpr double LargestStep = TwoPi / 64;
    constexpr double SmallestStep = TwoPi / (1LL << 32);
    std::int64_t budget = 1 << 17;
    std::array<Track, 4> tracks;
    Roots roots{};
    SolveCritical(frame, 0, roots, false);
    for (std::size_t k = 0; k < 4; ++k) {
        tracks[k].push_back(roots[k]);
    }
    double t = 0;
    double step = TwoPi / 512;
    while (t < TwoPi) {
        // t = π is always a step: there γ is real and, with t = 0, puts the roots on the axis
        // and the symmetric lenses' cusps exactly. A step that would stop short of π or 2π by
        // rounding alone goes all the way, so that no sliver of a step repeats a point.
        const double mark = t < std::numbers::pi ? std::numbers::pi : TwoPi;
        const double next = mark - (t + step) < SmallestStep / 2 ? mark : t + step;
        Roots moved = roots;
        SolveCritical(frame, next, moved, true);
        const Permutation order = NearestContinuation(roots, moved);
        Roots continued{};
        for (std::size_t k = 0; k < 4; ++k) {
            continued[k] = moved[static_cast<std::size_t>(order[k])];
        }
        double largestMove = 0;
        bool distinct = true;
        for (std::size_t k = 0; k < 4; ++k) {
            const double move = std::abs(continued[k] - roots[k]);
            largestMove = std::max(
                {largestMove, move, std::abs(frame.Source(continued[k]) - frame.Source(roots[k]))});
            distinct = distinct && move <= GapAround(continued, k) / 4;
        }
        const bool spent = --budget <= 0;
        if (!(largestMove <= spacing && distinct) && step > SmallestStep && !spent) {
            step /= 2;
            continue;
        }
        roots = continued;
        for (std::size_t k = 0; k < 4; ++k) {
            tracks[k].push_back(roots[k]);
        }
        t = next;
        if (largestMove < spacing / 2 || spent) {
            step = std::min(2 * step, LargestStep);
        }
    }
    return tracks;
}

/// Joins the tracks into closed curves: each track ends where another (or itself) began, the
/// roots at t = 2π being those at t = 0 in some order.
LensCurves JoinTracks(const BinaryFrame& frame, const std::array<Track, 4>& tracks)
{
    Roots ends{};
    Roots starts{};
    for (std::size_t k = 0; k < 4; ++k) {
        ends[k] = tracks[k].back();
        starts[k] = tracks[k].front();
    }
    const Permutation successor = NearestContinuation(ends, starts);
    std::array<bool, 4> used{};
    LensCurves curves;
    for (std::size_t first = 0; first < 4; ++first) {
        if (used[first]) {
            continue;
        }
        ClosedCurve critical;
        ClosedCurve caustic;
        for (auto k = first; !used[k]; k = static_cast<std::size_t>(successor[k])) {
            used[k] = true;
            // The last point of a track is the first of its successor.
            for (std::size_t i = 0; i + 1 < tracks[k].size(); ++i) {
                critical.push_back(frame.ToPicture(tracks[k][i]));
                caustic.push_back(frame.ToPicture(frame.Source(tracks[k][i])));
            }
        }
        curves.Critical.push_back(std::move(critical));
        curves.Caustics.push_back(std::move(caustic));
    }
    return curves;
}

LensCurves BinaryCurves(const BinaryLens& lens)
{
    if (!IsValid(lens)) {
        return {};
    }
    if (lens.Separation == 0) {
        return CurvesOf(PointMass{lens.RingRadius});
    }
    const BinaryFrame frame(lens);
    // A hair under the spacing, so that the join of two tracks, which meet to rounding, keeps it.
    const double spacing = 0.999 * SpacingFor(lens.RingRadius) / lens.RingRadius;
    return JoinTracks(frame, FollowCriticalRoots(frame, spacing));
}

std::int64_t PixelOf(double v)
{
    constexpr double Far = 1e15;
    return !(v > -Far) ? -1000000000000000LL
           : v > Far   ? 1000000000000000LL
                       : static_cast<std::int64_t>(std::nearbyint(v));
}

/// Cuts the segment a-b to the rectangle [left, right] x [top, bottom] (Liang & Barsky 1984).
/// False when nothing of it is inside.
bool Clip(double& ax, double& ay, double& bx, double& by, double left, double top, double right,
          double bottom)
{
    double enter = 0;
    double leave = 1;
    const double dx = bx - ax;
    const double dy = by - ay;
    const std::array<std::pair<double, double>, 4> edges{
        {{-dx, ax - left}, {dx, right - ax}, {-dy, ay - top}, {dy, bottom - ay}}};
    for (const auto& [p, q] : edges) {
        if (p == 0) {
            if (q < 0) {
                return false;
            }
            continue;
        }
        const double r = q / p;
        if (p < 0) {
            enter = std::max(enter, r);
        } else {
            leave = std::min(leave, r);
        }
    }
    if (enter > leave) {
        return false;
    }
    const double x0 = ax;
    const double y0 = ay;
    ax = x0 + enter * dx;
    ay = y0 + enter * dy;
    bx = x0 + leave * dx;
    by = y0 + leave * dy;
    return true;
}

/// A 1-pixel line from pixel a to pixel b, both ends drawn (Bresenham), cut to the surface.
void DrawLine(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, ColorValue color,
              DrawingSurface& surface)
{
    double x0 = static_cast<double>(ax);
    double y0 = static_cast<double>(ay);
    double x1 = static_cast<double>(bx);
    double y1 = static_cast<double>(by);
    if (!Clip(x0, y0, x1, y1, -1, -1, surface.Width(), surface.Height())) {
        return;
    }
    std::int64_t x = PixelOf(x0);
    std::int64_t y = PixelOf(y0);
    const std::int64_t endX = PixelOf(x1);
    const std::int64_t endY = PixelOf(y1);
    const std::int64_t dx = std::abs(endX - x);
    const std::int64_t dy = -std::abs(endY - y);
    const std::int64_t stepX = x < endX ? 1 : -1;
    const std::int64_t stepY = y < endY ? 1 : -1;
    std::int64_t error = dx + dy;
    while (true) {
        surface.SetPixel(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), color);
        if (x == endX && y == endY) {
            return;
        }
        const std::int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y += stepY;
        }
    }
}

void DrawCurve(const ClosedCurve& curve, std::int32_t centerX, std::int32_t centerY,
               ColorValue color, DrawingSurface& surface)
{
    const auto pixel = [&](const PlanePoint& p) {
        return std::pair{PixelOf(centerX + p.X), PixelOf(centerY - p.Y)};
    };
    for (std::size_t i = 0; i < curve.size(); ++i) {
        const auto [ax, ay] = pixel(curve[i]);
        const auto [bx, by] = pixel(curve[(i + 1) % curve.size()]);
        DrawLine(ax, ay, bx, by, color, surface);
    }
}

}  // namespace

LensCurves CurvesOf(const LensModel& model)
{
    return std::visit(
        Overloaded{
            [](const PointMass& lens) {
                if (!IsUsableRadius(lens.RingRadius)) {
                    return LensCurves{};
                }
                return LensCurves{{Circle(lens.RingRadius, SpacingFor(lens.RingRadius))},
                                  {ClosedCurve{{0, 0}}}};
            },
            [](const IsothermalSphere& lens) {
                if (!IsUsableRadius(lens.RingRadius)) {
                    return LensCurves{};
                }
                const ClosedCurve ring = Circle(lens.RingRadius, SpacingFor(lens.RingRadius));
                return LensCurves{{ring}, {ring}};
            },
            [](const BinaryLens& lens) { return BinaryCurves(lens); },
        },
        model);
}

void DrawLensCurves(const LensCurves& curves, std::int32_t centerX, std::int32_t centerY,
                    ColorValue critical, ColorValue caustic, DrawingSurface& surface)
{
    for (const ClosedCurve& curve : curves.Critical) {
        DrawCurve(curve, centerX, centerY, critical, surface);
    }
    for (const ClosedCurve& curve : curves.Caustics) {
        DrawCurve(curve, centerX, centerY, caustic, surface);
    }
}

std::string LensCurvesCsv(const LensCurves& curves)
{
    std::string text = "kind,curve,x,y\n";
    const auto append = [&text](const char* kind, const std::vector<ClosedCurve>& set) {
        for (std::size_t k = 0; k < set.size(); ++k) {
            for (const PlanePoint& point : set[k]) {
                text += kind;
                text += ',' + std::to_string(k) + ',';
                AppendCsvNumber(text, point.X);
                text += ',';
                AppendCsvNumber(text, point.Y);
                text += '\n';
            }
        }
    };
    append("critical", curves.Critical);
    append("caustic", curves.Caustics);
    return text;
}

}  // namespace lens
