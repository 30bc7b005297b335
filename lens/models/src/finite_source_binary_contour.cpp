// The contour integration of a uniform disc behind the binary: the images' boundaries traced from
// edge points, pieces of area between them, and edge points added where the error is largest.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <tuple>
#include <utility>
#include <vector>

#include "finite_source_binary_work.h"

namespace lens {

FiniteSourceWork::Piece FiniteSourceWork::Integrate(const EdgePoint& a, const EdgePoint& b) const
{
    constexpr double Unresolved = std::numeric_limits<double>::infinity();
    if (!a.Usable || !b.Usable) {
        return {0, Unresolved};
    }
    const double step = b.Theta - a.Theta;
    const Split sa = SplitByParity(a.Found);
    const Split sb = SplitByParity(b.Found);
    Piece piece;
    const auto track = [&](std::int32_t ia, std::int32_t ib, double parity) {
        const Complex za = a.Found.Z[static_cast<std::size_t>(ia)];
        const Complex zb = b.Found.Z[static_cast<std::size_t>(ib)];
        const Complex delta = zb - za;
        Complex d0 = step * a.Tangent[static_cast<std::size_t>(ia)];
        Complex d1 = step * b.Tangent[static_cast<std::size_t>(ib)];
        const double length = std::abs(delta);
        if (std::abs(d0) > 3 * length || std::abs(d1) > 3 * length) {
            // Beside a critical curve z(θ) goes as a square root, and dz/dθ is no guide to
            // the step: the curve's directions alone, each tangent as long as the chord.
            d0 = std::abs(d0) > 0 ? d0 * (length / std::abs(d0)) : Complex(0);
            d1 = std::abs(d1) > 0 ? d1 * (length / std::abs(d1)) : Complex(0);
        }
        const Piece bulge = Bulge(delta, d0, d1);
        // Im(z̄a zb) as Im(z̄a (zb - za)): the same number, without the rounding of two large
        // products for an image far from the origin.
        piece.Area += parity * (Cross(za, delta) / 2 + bulge.Area);
        piece.Error += bulge.Error;
    };
    // The link from image `from` to image `to` over the critical curve: a straight chord
    // bent by the directions in which the boundary leaves `from` and reaches `to`.
    const auto link = [&](Complex from, Complex leave, Complex to, Complex reach) {
        const Complex delta = to - from;
        const double length = std::abs(delta);
        const auto unit = [](Complex v) {
            return std::abs(v) > 0 ? v / std::abs(v) : Complex(0);
        };
        const Piece bulge = Bulge(delta, length * unit(leave), length * unit(reach));
        piece.Area += Cross(from, delta) / 2 + bulge.Area;
        piece.Error += std::fabs(bulge.Area) + bulge.Error;
    };

    if (sa.PlusCount == sb.PlusCount && sa.MinusCount == sb.MinusCount) {
        std::array<std::int32_t, 3> order{};
        BestOrder(a.Found.Z, sa.Plus, b.Found.Z, sb.Plus, sa.PlusCount, order);
        for (std::int32_t k = 0; k < sa.PlusCount; ++k) {
            track(sa.Plus[static_cast<std::size_t>(k)],
                  sb.Plus[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])], 1);
        }
        BestOrder(a.Found.Z, sa.Minus, b.Found.Z, sb.Minus, sa.MinusCount, order);
        for (std::int32_t k = 0; k < sa.MinusCount; ++k) {
            track(sa.Minus[static_cast<std::size_t>(k)],
                  sb.Minus[static_cast<std::size_t>(order[static_cast<std::size_t>(k)])], -1);
        }
        return piece;
    }
    const bool born = sb.PlusCount == sa.PlusCount + 1 && sb.MinusCount == sa.MinusCount + 1;
    const bool dies = sa.PlusCount == sb.PlusCount + 1 && sa.MinusCount == sb.MinusCount + 1;
    if (!born && !dies) {
        return {0, Unresolved};
    }
    // The side with the pair: try each (+, -) pair as the new one, the rest matched.
    const EdgePoint& many = born ? b : a;
    const EdgePoint& few = born ? a : b;
    const Split& sMany = born ? sb : sa;
    const Split& sFew = born ? sa : sb;
    double bestCost = std::numeric_limits<double>::infinity();
    std::int32_t bestPlus = 0;
    std::int32_t bestMinus = 0;
    std::array<std::int32_t, 3> bestPlusOrder{};
    std::array<std::int32_t, 3> bestMinusOrder{};
    std::array<std::int32_t, 3> restPlus{};
    std::array<std::int32_t, 3> restMinus{};
    std::array<std::int32_t, 3> keptPlus{};
    std::array<std::int32_t, 3> keptMinus{};
    for (std::int32_t i = 0; i < sMany.PlusCount; ++i) {
        for (std::int32_t j = 0; j < sMany.MinusCount; ++j) {
            std::int32_t np = 0;
            for (std::int32_t k = 0; k < sMany.PlusCount; ++k) {
                if (k != i) {
                    restPlus[static_cast<std::size_t>(np++)] =
                        sMany.Plus[static_cast<std::size_t>(k)];
                }
            }
            std::int32_t nm = 0;
            for (std::int32_t k = 0; k < sMany.MinusCount; ++k) {
                if (k != j) {
                    restMinus[static_cast<std::size_t>(nm++)] =
                        sMany.Minus[static_cast<std::size_t>(k)];
                }
            }
            std::array<std::int32_t, 3> plusOrder{};
            std::array<std::int32_t, 3> minusOrder{};
            const Complex pairPlus =
                many.Found.Z[static_cast<std::size_t>(sMany.Plus[static_cast<std::size_t>(i)])];
            const Complex pairMinus =
                many.Found
                    .Z[static_cast<std::size_t>(sMany.Minus[static_cast<std::size_t>(j)])];
            const double cost =
                BestOrder(few.Found.Z, sFew.Plus, many.Found.Z, restPlus, np, plusOrder) +
                BestOrder(few.Found.Z, sFew.Minus, many.Found.Z, restMinus, nm, minusOrder) +
                std::norm(pairPlus - pairMinus);
            if (cost < bestCost) {
                bestCost = cost;
                bestPlus = i;
                bestMinus = j;
                bestPlusOrder = plusOrder;
                bestMinusOrder = minusOrder;
                keptPlus = restPlus;
                keptMinus = restMinus;
            }
        }
    }
    for (std::int32_t k = 0; k < sFew.PlusCount; ++k) {
        const std::int32_t f = sFew.Plus[static_cast<std::size_t>(k)];
        const std::int32_t m =
            keptPlus[static_cast<std::size_t>(bestPlusOrder[static_cast<std::size_t>(k)])];
        born ? track(f, m, 1) : track(m, f, 1);
    }
    for (std::int32_t k = 0; k < sFew.MinusCount; ++k) {
        const std::int32_t f = sFew.Minus[static_cast<std::size_t>(k)];
        const std::int32_t m =
            keptMinus[static_cast<std::size_t>(bestMinusOrder[static_cast<std::size_t>(k)])];
        born ? track(f, m, -1) : track(m, f, -1);
    }
    const auto ip = static_cast<std::size_t>(sMany.Plus[static_cast<std::size_t>(bestPlus)]);
    const auto im = static_cast<std::size_t>(sMany.Minus[static_cast<std::size_t>(bestMinus)]);
    const Complex plus = many.Found.Z[ip];
    const Complex minus = many.Found.Z[im];
    if (born) {
        // Born after a: the boundary runs back along the - image to the critical curve and
        // out along the + image. Going back, the - image moves against its tangent.
        link(minus, -many.Tangent[im], plus, many.Tangent[ip]);
    } else {
        // Dies before b: the + image runs on to the critical curve and back along the -.
        link(plus, many.Tangent[ip], minus, -many.Tangent[im]);
    }
    return piece;
}

void FiniteSourceWork::Place(EdgePoint& point, double theta, double nudge, Complex w0, double r,
                             RootState& state) const
{
    for (std::int32_t attempt = 0; attempt < 4; ++attempt) {
        const double t = theta + attempt * nudge;
        const Complex edge = std::polar(1.0, t);
        const Complex w = w0 + r * edge;
        if (attempt > 0) {
            state.Warm = false;
        }
        point.Theta = t;
        const bool solved = Solve(w, state, point.Found);
        point.Roots = state;
        if (!solved) {
            continue;
        }
        // A binary's images: one more of negative parity than of positive; a point mass's:
        // one of each.
        const std::int32_t excess = lens.pointMass_ ? 0 : 1;
        const auto consistent = [&] {
            const Split split = SplitByParity(point.Found);
            return split.MinusCount == split.PlusCount + excess &&
                   split.PlusCount + split.MinusCount == point.Found.Count;
        };
        if (!consistent() && point.Found.Count == 5) {
            // Five that cannot be a binary's images: the two least sure were no pair.
            point.Found.Count = 3;
        }
        if (!consistent()) {
            continue;
        }
        // dz/dθ from dw = dz + κ dz̄ with dw = i r e^{iθ}: dz = (dw - κ conj(dw)) / det J.
        const Complex dw = Complex(0, r) * edge;
        for (std::int32_t k = 0; k < point.Found.Count; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const Complex kappa = Kappa(point.Found.Z[i]);
            point.Tangent[i] = (dw - kappa * std::conj(dw)) / point.Found.Jacobian[i];
        }
        point.Usable = true;
        return;
    }
    point.Usable = false;
}

void FiniteSourceWork::AddCausticCrossings(Complex w0, double r, std::vector<double>& angles) const
{
    const double turn = angles.front();
    std::vector<double> crossings;
    constexpr std::size_t MostCrossings = 256;
    for (const FiniteSourceBinary::CausticBlock& block : lens.blocks_) {
        if (block.MinX > w0.real() + r || block.MaxX < w0.real() - r ||
            block.MinY > w0.imag() + r || block.MaxY < w0.imag() - r) {
            continue;
        }
        for (std::int32_t k = block.First; k < block.Last; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const Complex a(lens.causticX_[i] - w0.real(), lens.causticY_[i] - w0.imag());
            const Complex b(lens.causticX_[i + 1] - w0.real(),
                            lens.causticY_[i + 1] - w0.imag());
            // |a + t (b - a)|² = r², t in [0, 1].
            const Complex e = b - a;
            const double qa = std::norm(e);
            const double qb = 2 * (a.real() * e.real() + a.imag() * e.imag());
            const double qc = std::norm(a) - r * r;
            const double discriminant = qb * qb - 4 * qa * qc;
            if (!(qa > 0) || !(discriminant >= 0)) {
                continue;
            }
            for (const double sign : {-1.0, 1.0}) {
                const double t = (-qb + sign * std::sqrt(discriminant)) / (2 * qa);
                if (t >= 0 && t <= 1 && crossings.size() < MostCrossings) {
                    const Complex p = a + t * e;
                    double angle = std::atan2(p.imag(), p.real());
                    while (angle < turn) {
                        angle += TwoPi;
                    }
                    while (angle >= turn + TwoPi) {
                        angle -= TwoPi;
                    }
                    crossings.push_back(angle);
                }
            }
        }
    }
    if (crossings.empty()) {
        return;
    }
    std::sort(crossings.begin(), crossings.end());
    const std::size_t n = crossings.size();
    for (std::size_t k = 0; k < n; ++k) {
        angles.push_back(crossings[k]);
        const double next = k + 1 < n ? crossings[k + 1] : crossings[0] + TwoPi;
        double middle = (crossings[k] + next) / 2;
        if (middle >= turn + TwoPi) {
            middle -= TwoPi;
        }
        angles.push_back(middle);
    }
    std::sort(angles.begin(), angles.end());
    // No two start points closer than a hair.
    std::vector<double> kept;
    for (const double angle : angles) {
        if (kept.empty() || angle - kept.back() > 1e-9) {
            kept.push_back(angle);
        }
    }
    angles = std::move(kept);
}

double FiniteSourceWork::UniformDisc(Complex w0, double r, double accuracy) const
{
    // Sixteen points on the edge make a circle-like image good to about 10⁻⁴ with the
    // Hermite curves, but the error estimates need a few more before they can be trusted
    // on long arcs; more start points for finer accuracy, so that a caustic's tip crossing
    // the edge between two of them is rarely missed.
    const auto initial = static_cast<std::int32_t>(
        std::clamp(24 * std::pow(1e-3 / accuracy, 0.25), 24.0, 128.0));
    // Turned off the axes, so that no edge point sits on the lens axis, where the symmetric
    // lenses' cusps are.
    constexpr double Turn = 0.3;
    std::vector<double> angles;
    for (std::int32_t k = 0; k < initial; ++k) {
        angles.push_back(Turn + TwoPi * k / initial);
    }
    AddCausticCrossings(w0, r, angles);
    std::vector<EdgePoint> points;
    points.reserve(angles.size() * 4);
    RootState state;
    const auto count0 = static_cast<std::int32_t>(angles.size());
    for (std::int32_t k = 0; k < count0; ++k) {
        EdgePoint point;
        Place(point, angles[static_cast<std::size_t>(k)], 1e-10, w0, r, state);
        point.Next = k + 1 < count0 ? k + 1 : 0;
        points.push_back(point);
    }
    using Entry = std::tuple<double, std::int32_t, std::int32_t>;
    std::priority_queue<Entry> largest;
    double error = 0;             // the sum of the pieces' finite errors
    std::int32_t unresolved = 0;  // pieces whose images could not be matched
    const auto forget = [&](const EdgePoint& a) {
        if (std::isfinite(a.Error)) {
            error -= a.Error;
        } else {
            --unresolved;
        }
    };
    const auto count = [&](const EdgePoint& a) {
        if (std::isfinite(a.Error)) {
            error += a.Error;
        } else {
            ++unresolved;
        }
    };
    const auto update = [&](std::int32_t k) {
        EdgePoint& a = points[static_cast<std::size_t>(k)];
        EdgePoint b = points[static_cast<std::size_t>(a.Next)];
        if (b.Theta <= a.Theta) {
            b.Theta += TwoPi;
        }
        const Piece piece = Integrate(a, b);
        a.Area = piece.Area;
        a.Error = piece.Error;
        count(a);
        ++a.Version;
        largest.emplace(piece.Error, k, a.Version);
    };
    for (std::int32_t k = 0; k < count0; ++k) {
        update(k);
    }
    double area = 0;
    for (const EdgePoint& p : points) {
        area += p.Area;
    }
    while (!largest.empty() && static_cast<std::int32_t>(points.size()) < MaxEdgePoints) {
        if (unresolved == 0 && error <= accuracy * std::fabs(area)) {
            break;
        }
        if (unresolved > MostUnresolved) {
            // Each caustic the edge crosses leaves a piece or two unresolved until points
            // close in on it; this many at once are images the solver cannot tell apart
            // here, and more points will not mend that.
            break;
        }
        const auto [pieceError, k, version] = largest.top();
        largest.pop();
        if (version != points[static_cast<std::size_t>(k)].Version) {
            continue;
        }
        const std::int32_t next = points[static_cast<std::size_t>(k)].Next;
        const double start = points[static_cast<std::size_t>(k)].Theta;
        double end = points[static_cast<std::size_t>(next)].Theta;
        if (end <= start) {
            end += TwoPi;
        }
        if (!(end - start > 1e-11)) {
            // Too short to split: what it holds is as good as it gets.
            forget(points[static_cast<std::size_t>(k)]);
            points[static_cast<std::size_t>(k)].Error = 0;
            continue;
        }
        EdgePoint middle;
        // Warm from the neighbour's roots, a step away.
        RootState warm = points[static_cast<std::size_t>(k)].Roots;
        Place(middle, (start + end) / 2, (end - start) / 16, w0, r, warm);
        middle.Next = next;
        const auto m = static_cast<std::int32_t>(points.size());
        points.push_back(middle);
        EdgePoint& left = points[static_cast<std::size_t>(k)];
        forget(left);
        area -= left.Area;
        left.Next = m;
        update(k);
        update(m);
        area +=
            points[static_cast<std::size_t>(k)].Area + points[static_cast<std::size_t>(m)].Area;
    }
    // Sum afresh: the running sum drifts by rounding.
    double total = 0;
    for (const EdgePoint& p : points) {
        total += p.Area;
    }
    const double magnification = total / (std::numbers::pi * r * r);
    // A disc's magnification is at least one: lenses of positive mass always show an image
    // at least as bright as the source (Schneider 1984).
    if (unresolved > 0 || !(magnification > 1 - 0.1) ||
        !(error <= std::max(0.1, 100 * accuracy) * std::fabs(area))) {
        // Out of edge points with images still unmatched or the error far above the
        // accuracy: for a disc as large as the binary, the point mass of the whole mass;
        // else the hexadecapole.
        if (!lens.pointMass_ && r >= std::max(lens.separation_, 0.1)) {
            return PointMassStandIn(w0, r, accuracy);
        }
        RootState fresh;
        return std::max(1.0, Hexadecapole(w0, r, 0, fresh));
    }
    return magnification;
}

}  // namespace lens
