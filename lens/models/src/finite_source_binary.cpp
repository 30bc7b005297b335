#include "lens/models/finite_source_binary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <queue>
#include <tuple>
#include <utility>

#include "finite_source_binary_work.h"
#include "lens/models/binary_frame.h"
#include "lens/models/binary_lens.h"

namespace lens {

namespace {

bool IsFinite(PlanePoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

}  // namespace

FiniteSourceBinary::FiniteSourceBinary(const BinaryLens& given, SourceDisc source, double accuracy)
{
    valid_ = IsValid(given) && std::isfinite(source.Radius) && source.Radius >= 0 &&
             std::isfinite(source.LimbDarkening);
    if (!valid_) {
        return;
    }
    accuracy_ = std::isnan(accuracy) ? DefaultFiniteSourceAccuracy
                                     : std::clamp(accuracy, FinestFiniteSourceAccuracy,
                                                  CoarsestFiniteSourceAccuracy);
    const BinaryLens lens = WithLighterSecond(given);
    // As the point-source solver: the frame's origin on the lighter mass, so that the images
    // beside a light planet are small numbers with their own exponent.
    frame_ = BinaryFrame(lens);
    rho_ = source.Radius / frame_.ringRadius;
    separation_ = lens.Separation;
    gamma_ = source.LimbDarkening;
    if (lens.Separation < PointMassSeparation) {
        // The masses all but coincide: a point mass of the whole mass at the centre, whose only
        // caustic point is itself.
        pointMass_ = true;
        frame_.m1 = 1;
        frame_.m2 = 0;
        frame_.z1 = 0;
        frame_.origin = 0;
        causticX_ = {0, 0, NaN};
        causticY_ = {0, 0, NaN};
        blocks_.push_back({0, 0, 0, 0, 0, 1, 0});
        causticsKnown_ = true;
        return;
    }
    if (rho_ == 0) {
        return;
    }
    SampleCaustics();
}

void FiniteSourceBinary::SampleCaustics()
{
    // The critical curves are where κ = m1/(z̄ - z1)² + m2/z̄² has size one: with κ̄ = e^{-it}
    // and the denominators cleared, e^{-it} (z - z1)² z² - m1 z² - m2 (z - z1)² = 0 for each t
    // (Witt 1990), four roots that the caustic's points are the sources of. Steps in t are
    // halved until no point moves more than two source radii (within 10⁻⁴ and 0.05 R), and the
    // roots follow their nearest successors, so that each of the four tracks is a polyline
    // along a caustic. A caustic between two of its points lies within about their distance of
    // them; each block of segments keeps its longest as the margin its distances lose.
    const double longest = std::clamp(2 * rho_, 1e-4, 0.05);
    constexpr double SmallestStep = TwoPi / (1 << 22);
    std::int64_t budget = 1 << 14;
    const auto quartic = [this](double t) {
        const Complex e = std::polar(1.0, -t);
        const double z1 = frame_.z1;
        const double m2 = frame_.m2;
        return detail::Coefficients<4>{-m2 * z1 * z1, 2 * m2 * z1, e * (z1 * z1) - 1.0,
                                       e * (-2 * z1), e};
    };
    const auto source = [this](Complex z) { return frame_.Source(z); };
    std::array<Complex, 4> roots{};
    {
        const auto c = quartic(0);
        detail::SpreadStarts<4>(c, 4, roots);
        detail::AberthRefine<4>(c, 4, roots, 100);
    }
    std::array<std::vector<Complex>, 4> tracks;
    for (std::size_t k = 0; k < 4; ++k) {
        tracks[k].push_back(source(roots[k]));
    }
    double t = 0;
    double step = TwoPi / 256;
    while (t < TwoPi) {
        const double next = std::min(t + step, TwoPi);
        std::array<Complex, 4> moved = roots;
        const auto c = quartic(next);
        if (!detail::AberthRefine<4>(c, 4, moved, 30)) {
            detail::SpreadStarts<4>(c, 4, moved);
            detail::AberthRefine<4>(c, 4, moved, 100);
        }
        // Each root continues into the successor that moves the four least in all.
        std::array<std::int32_t, 4> order{0, 1, 2, 3};
        std::array<std::int32_t, 4> best = order;
        double bestMove = std::numeric_limits<double>::infinity();
        do {
            double move = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                move += std::norm(moved[static_cast<std::size_t>(order[k])] - roots[k]);
            }
            if (move < bestMove) {
                bestMove = move;
                best = order;
            }
        } while (std::next_permutation(order.begin(), order.end()));
        std::array<Complex, 4> continued{};
        double largest = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            continued[k] = moved[static_cast<std::size_t>(best[k])];
            largest = std::max(largest, std::abs(source(continued[k]) - tracks[k].back()));
        }
        const bool spent = --budget <= 0;
        if (!(largest <= longest) && step > SmallestStep && !spent) {
            step /= 2;
            continue;
        }
        roots = continued;
        for (std::size_t k = 0; k < 4; ++k) {
            tracks[k].push_back(source(roots[k]));
        }
        t = next;
        if (largest < longest / 2) {
            step = std::min(2 * step, TwoPi / 256);
        }
    }
    constexpr std::size_t BlockSize = 32;
    for (const std::vector<Complex>& track : tracks) {
        for (std::size_t first = 0; first + 1 < track.size(); first += BlockSize) {
            const std::size_t last = std::min(first + BlockSize, track.size() - 1);
            CausticBlock block{INFINITY, INFINITY, -INFINITY, -INFINITY,
                               static_cast<std::int32_t>(causticX_.size()), 0, 0};
            double margin = 0;
            for (std::size_t k = first; k <= last; ++k) {
                const Complex p = track[k];
                if (!std::isfinite(p.real()) || !std::isfinite(p.imag())) {
                    return;  // no caustics we can trust: the contour everywhere
                }
                causticX_.push_back(p.real());
                causticY_.push_back(p.imag());
                causticRadius_ = std::max(causticRadius_, std::abs(p + frame_.origin));
                block.MinX = std::min(block.MinX, p.real());
                block.MaxX = std::max(block.MaxX, p.real());
                block.MinY = std::min(block.MinY, p.imag());
                block.MaxY = std::max(block.MaxY, p.imag());
                if (k < last) {
                    margin = std::max(margin, std::abs(track[k + 1] - p));
                }
            }
            block.Last = static_cast<std::int32_t>(causticX_.size()) - 1;
            block.Margin = margin;
            causticX_.push_back(NaN);
            causticY_.push_back(NaN);
            blocks_.push_back(block);
        }
    }
    causticsKnown_ = !blocks_.empty();
}

double FiniteSourceBinary::MagnificationAt(PlanePoint centre) const
{
    FiniteSourceMethod method{};
    return MagnificationAt(centre, method);
}

double FiniteSourceBinary::MagnificationAt(PlanePoint centre, FiniteSourceMethod& method) const
{
    method = FiniteSourceMethod::PointSource;
    if (!valid_ || !IsFinite(centre)) {
        return NaN;
    }
    const FiniteSourceWork work{*this};
    RootState state;
    return work.At(work.ToFrame(centre), state, method);
}

void FiniteSourceBinary::MagnificationsAt(std::span<const PlanePoint> centres,
                                          std::span<double> out) const
{
    const std::size_t n = std::min(centres.size(), out.size());
    const FiniteSourceWork work{*this};
    RootState state;
    FiniteSourceMethod method{};
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = valid_ && IsFinite(centres[k]) ? work.At(work.ToFrame(centres[k]), state, method)
                                                : NaN;
    }
}

double FiniteSourceBinary::ContourMagnification(PlanePoint centre) const
{
    if (!valid_ || !IsFinite(centre)) {
        return NaN;
    }
    const FiniteSourceWork work{*this};
    if (rho_ == 0) {
        RootState state;
        return work.PointSource(work.ToFrame(centre), state);
    }
    return work.Contour(work.ToFrame(centre), accuracy_);
}

double FiniteSourceBinaryMagnification(const BinaryLens& lens, PlanePoint centre, SourceDisc source,
                                       double accuracy)
{
    return FiniteSourceBinary(lens, source, accuracy).MagnificationAt(centre);
}

}  // namespace lens
