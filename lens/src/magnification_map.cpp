// Inverse ray shooting runs once per SIMD target (Highway's foreach_target includes this file
// again for each) and picks the best one for the CPU at run time. Everything outside the
// HWY_NAMESPACE block is compiled once.

#include "lens/magnification_map.h"

#ifndef LENS_MAGNIFICATION_MAP_SHARED
#define LENS_MAGNIFICATION_MAP_SHARED

#include <algorithm>
#include <cmath>
#include <cstddef>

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
    double Ring = 0;       ///< R
    double MassX[2] = {};  ///< θ of a binary's masses
    double MassY[2] = {};
    double MassWeight[2] = {};  ///< m_i R²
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

}  // namespace lens::magnification_map_detail

#endif  // LENS_MAGNIFICATION_MAP_SHARED

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "src/magnification_map.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace lens {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using magnification_map_detail::Job;
using magnification_map_detail::Kind;
using magnification_map_detail::Span;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

/// The point mass: β = θ (1 - R² / |θ|²). NaN at the centre, which lands nowhere.
struct PointMassLens {
    V ringSquared;
    PointMassLens(D d, const Job& job) : ringSquared(hn::Set(d, job.Ring * job.Ring)) {}
    void Source(D d, V tx, V ty, V& bx, V& by) const
    {
        const V factor = hn::Sub(hn::Set(d, 1.0),
                                 hn::Div(ringSquared, hn::Add(hn::Mul(tx, tx), hn::Mul(ty, ty))));
        bx = hn::Mul(tx, factor);
        by = hn::Mul(ty, factor);
    }
};

/// Two point masses: β = θ - Σ m_i R² (θ - θ_i) / |θ - θ_i|² (Witt 1990's lens equation written
/// in real numbers).
struct BinaryLensEquation {
    V x[2], y[2], weight[2];
    BinaryLensEquation(D d, const Job& job)
    {
        for (int k = 0; k < 2; ++k) {
            x[k] = hn::Set(d, job.MassX[k]);
            y[k] = hn::Set(d, job.MassY[k]);
            weight[k] = hn::Set(d, job.MassWeight[k]);
        }
    }
    void Source(D, V tx, V ty, V& bx, V& by) const
    {
        bx = tx;
        by = ty;
        for (int k = 0; k < 2; ++k) {
            const V dx = hn::Sub(tx, x[k]);
            const V dy = hn::Sub(ty, y[k]);
            const V q = hn::Div(weight[k], hn::Add(hn::Mul(dx, dx), hn::Mul(dy, dy)));
            bx = hn::Sub(bx, hn::Mul(q, dx));
            by = hn::Sub(by, hn::Mul(q, dy));
        }
    }
};

/// The singular isothermal sphere: β = θ (1 - R / |θ|).
struct IsothermalLens {
    V ring;
    IsothermalLens(D d, const Job& job) : ring(hn::Set(d, job.Ring)) {}
    void Source(D d, V tx, V ty, V& bx, V& by) const
    {
        const V norm = hn::Sqrt(hn::Add(hn::Mul(tx, tx), hn::Mul(ty, ty)));
        const V factor = hn::Sub(hn::Set(d, 1.0), hn::Div(ring, norm));
        bx = hn::Mul(tx, factor);
        by = hn::Mul(ty, factor);
    }
};

/// Shoots one row of rays (n rays from surface x = x0 + (m + 0.5) / K, at height ty) and counts
/// them. Each lane walks its own stretch of the row, so that the lanes of one vector land in
/// different pixels and their counts do not wait on each other. Returns the rays landed.
template <class Lens>
std::int64_t ShootRayRow(D d, const Lens& lens, const Job& job, double x0, double ty,
                         std::int64_t n, std::uint32_t* counts)
{
    const auto lanes = static_cast<std::int64_t>(hn::Lanes(d));
    const std::int64_t stretch = (n + lanes - 1) / lanes;
    const V first = hn::Mul(hn::Iota(d, 0.0), hn::Set(d, static_cast<double>(stretch)));
    const V total = hn::Set(d, static_cast<double>(n));
    const V inverseK = hn::Set(d, 1.0 / job.RaysPerSide);
    const V half = hn::Set(d, 0.5);
    const V start = hn::Set(d, x0 - job.CenterX);
    const V vy = hn::Set(d, ty);
    const V cx = hn::Set(d, job.CenterX);
    const V cy = hn::Set(d, job.CenterY);
    const V zero = hn::Zero(d);
    const V width = hn::Set(d, static_cast<double>(job.Width));
    const V height = hn::Set(d, static_cast<double>(job.Height));
    HWY_ALIGN double landed[HWY_MAX_BYTES / sizeof(double)];
    std::int64_t count = 0;
    for (std::int64_t step = 0; step < stretch; ++step) {
        const V m = hn::Add(first, hn::Set(d, static_cast<double>(step)));
        const V tx = hn::Add(start, hn::Mul(hn::Add(m, half), inverseK));
        V bx, by;
        lens.Source(d, tx, vy, bx, by);
        const V px = hn::Round(hn::Add(cx, bx));
        const V py = hn::Round(hn::Sub(cy, by));
        // NaN (a ray through a point mass) fails every comparison and lands nowhere.
        const auto inside = hn::And(hn::And(hn::And(hn::Ge(px, zero), hn::Lt(px, width)),
                                            hn::And(hn::Ge(py, zero), hn::Lt(py, height))),
                                    hn::Lt(m, total));
        const V index = hn::Add(hn::Mul(py, width), px);
        const auto kept = static_cast<std::int64_t>(hn::CompressStore(index, inside, d, landed));
        for (std::int64_t k = 0; k < kept; ++k) {
            ++counts[static_cast<std::size_t>(landed[k])];
        }
        count += kept;
    }
    return count;
}

template <class Lens>
std::int64_t ShootRowWith(const Job& job, std::int64_t row, std::uint32_t* counts)
{
    const D d;
    const Lens lens(d, job);
    const std::int32_t k = job.RaysPerSide;
    std::int64_t landed = 0;
    Span spans[2];
    const int spanCount = job.RowSpans(row, spans);
    for (std::int32_t b = 0; b < k; ++b) {
        const double y = static_cast<double>(row) + ((b + 0.5) / k - 0.5);
        for (int s = 0; s < spanCount; ++s) {
            const double x0 = static_cast<double>(spans[s].Begin) - 0.5;
            landed += ShootRayRow(d, lens, job, x0, job.CenterY - y, spans[s].Length() * k, counts);
        }
    }
    return landed;
}

/// Shoots every ray of lens-plane pixel row `row` and adds them to `counts` (Width × Height).
/// Returns the rays landed in the area.
std::int64_t ShootRow(const Job& job, std::int64_t row, std::uint32_t* counts)
{
    switch (job.Model) {
    case Kind::PointMass:
        return ShootRowWith<PointMassLens>(job, row, counts);
    case Kind::Binary:
        return ShootRowWith<BinaryLensEquation>(job, row, counts);
    case Kind::Isothermal:
        return ShootRowWith<IsothermalLens>(job, row, counts);
    }
    return 0;
}

}  // namespace HWY_NAMESPACE
}  // namespace lens
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <atomic>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <variant>

#include "lens/overloaded.h"

namespace lens {

HWY_EXPORT(ShootRow);

namespace {

using magnification_map_detail::Job;
using magnification_map_detail::Kind;
using magnification_map_detail::Span;

/// Below this many rays a second thread costs more to start than it saves.
constexpr std::int64_t ThreadedRays = 2'000'000;
/// Centres and reaches beyond this many pixels are refused: far beyond any picture, and well
/// inside the exact integers of a double.
constexpr double FarthestPixel = 1 << 30;

/// The model as numbers for the shooting loops: the variant is visited here, once per map.
void DescribeModel(const LensModel& model, Job& job)
{
    std::visit(Overloaded{
                   [&job](const PointMass& lens) {
                       job.Model = Kind::PointMass;
                       job.Ring = lens.RingRadius;
                   },
                   [&job](const BinaryLens& lens) {
                       job.Model = Kind::Binary;
                       job.Ring = lens.RingRadius;
                       const auto masses = MassesOf(lens);
                       for (int k = 0; k < 2; ++k) {
                           job.MassX[k] = masses[k].Position.X;
                           job.MassY[k] = masses[k].Position.Y;
                           job.MassWeight[k] =
                               masses[k].Fraction * lens.RingRadius * lens.RingRadius;
                       }
                   },
                   [&job](const IsothermalSphere& lens) {
                       job.Model = Kind::Isothermal;
                       job.Ring = lens.RingRadius;
                   },
               },
               model);
}

bool Finite(double value) { return std::isfinite(value) && std::fabs(value) <= FarthestPixel; }

/// Which lens-plane pixels are shot. A ray lands in the area when its source point lies in
/// [-0.5, Width - 0.5] × [-0.5, Height - 0.5]; as a ray is an image of where it lands, it lies
/// within Shift of that rectangle or within Core of the centre (ReachOf). So the rays shot are
/// those of the area grown by Shift on every side plus the disc of radius Core around the centre,
/// each widened by a pixel so that no ray on the edge is lost to rounding.
Job MakeJob(const LensModel& model, const MapArea& area, std::int32_t raysPerSide)
{
    if (raysPerSide < MinRaysPerSide || raysPerSide > MaxRaysPerSide) {
        throw std::invalid_argument("rays per side must be from 1 to 64");
    }
    if (area.Width < 0 || area.Height < 0 || area.Width > MaxMapSide || area.Height > MaxMapSide) {
        throw std::invalid_argument("map size out of range");
    }
    const ImageReach reach = ReachOf(model);
    Job job;
    DescribeModel(model, job);
    const bool finite = Finite(job.Ring) && Finite(reach.Shift) && Finite(reach.Core) &&
                        Finite(area.CenterX) && Finite(area.CenterY);
    for (int k = 0; k < 2; ++k) {
        if (!Finite(job.MassX[k]) || !Finite(job.MassY[k]) || !std::isfinite(job.MassWeight[k])) {
            throw std::invalid_argument("lens model not finite");
        }
    }
    if (!finite) {
        throw std::invalid_argument("lens model or centre not finite");
    }
    job.CenterX = area.CenterX;
    job.CenterY = area.CenterY;
    job.Width = area.Width;
    job.Height = area.Height;
    job.RaysPerSide = raysPerSide;
    if (area.Width == 0 || area.Height == 0) {
        return job;
    }
    const double shift = std::fabs(reach.Shift);
    job.Left = static_cast<std::int64_t>(std::floor(-1 - shift));
    job.Right = static_cast<std::int64_t>(std::ceil(area.Width + shift)) + 1;
    job.AreaTop = static_cast<std::int64_t>(std::floor(-1 - shift));
    job.AreaBottom = static_cast<std::int64_t>(std::ceil(area.Height + shift)) + 1;
    job.CoreRadius = std::fabs(reach.Core);
    const double coreReach = job.CoreRadius + 2;
    job.Top =
        std::min(job.AreaTop, static_cast<std::int64_t>(std::floor(area.CenterY - coreReach)));
    job.Bottom = std::max(job.AreaBottom,
                          static_cast<std::int64_t>(std::ceil(area.CenterY + coreReach)) + 1);
    // A bound on the rays before counting them row by row, which could itself take long.
    const double k2 = static_cast<double>(raysPerSide) * raysPerSide;
    const double bound = (static_cast<double>(job.Right - job.Left) *
                              static_cast<double>(job.AreaBottom - job.AreaTop) +
                          (2 * coreReach + 3) * (2 * coreReach + 3)) *
                         k2;
    if (bound > static_cast<double>(MaxMapRays)) {
        throw std::invalid_argument("too many rays for one map");
    }
    return job;
}

std::int64_t RowRays(const Job& job, std::int64_t row)
{
    Span spans[2];
    const int count = job.RowSpans(row, spans);
    std::int64_t pixels = 0;
    for (int s = 0; s < count; ++s) {
        pixels += spans[s].Length();
    }
    return pixels * job.RaysPerSide * job.RaysPerSide;
}

std::int64_t CountRays(const Job& job)
{
    std::int64_t rays = 0;
    for (std::int64_t row = job.Top; row < job.Bottom; ++row) {
        rays += RowRays(job, row);
    }
    return rays;
}

/// The shooting shared by the threads: rows are handed out one at a time, so that the work stays
/// even and a stop request is seen between rows.
class Shooting {
public:
    Shooting(const Job& job, std::int64_t rays, const MapControl* control)
        : job_(job), rays_(rays), control_(control), next_(job.Top)
    {
    }

    /// Shoots rows until none are left or a stop is requested, counting into `counts`.
    void Run(std::vector<std::uint32_t>& counts)
    {
        std::int64_t shot = 0;
        std::int64_t landed = 0;
        std::uint64_t sinceFlush = 0;
        for (;;) {
            if (control_ != nullptr && control_->Stop.stop_requested()) {
                stopped_ = true;
                break;
            }
            const std::int64_t row = next_.fetch_add(1);
            if (row >= job_.Bottom) {
                break;
            }
            const std::int64_t rowRays = RowRays(job_, row);
            // A pixel's count never exceeds the rays counted since the last flush.
            if (sinceFlush + static_cast<std::uint64_t>(rowRays) >
                std::numeric_limits<std::uint32_t>::max()) {
                Flush(counts);
                sinceFlush = 0;
            }
            landed += HWY_DYNAMIC_DISPATCH(ShootRow)(job_, row, counts.data());
            shot += rowRays;
            sinceFlush += static_cast<std::uint64_t>(rowRays);
            ReportProgress(rowRays);
        }
        const std::lock_guard lock(mutex_);
        shot_ += shot;
        landed_ += landed;
    }

    /// Adds counts that would otherwise overflow to the wide totals, and clears them.
    void Flush(std::vector<std::uint32_t>& counts)
    {
        const std::lock_guard lock(mutex_);
        wide_.resize(counts.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            wide_[i] += counts[i];
            counts[i] = 0;
        }
    }

    bool Stopped() const { return stopped_; }
    std::int64_t Shot() const { return shot_; }
    std::int64_t Landed() const { return landed_; }
    const std::vector<std::uint64_t>& Wide() const { return wide_; }

private:
    void ReportProgress(std::int64_t rowRays)
    {
        const std::int64_t done = done_.fetch_add(rowRays) + rowRays;
        if (control_ != nullptr && control_->Progress) {
            control_->Progress(rays_ > 0 ? static_cast<double>(done) / rays_ : 1.0);
        }
    }

    const Job& job_;
    const std::int64_t rays_;
    const MapControl* control_;
    std::atomic<std::int64_t> next_;
    std::atomic<std::int64_t> done_{0};
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::int64_t shot_ = 0;
    std::int64_t landed_ = 0;
    std::vector<std::uint64_t> wide_;
};

int ThreadCount(std::int64_t rays)
{
    if (rays < ThreadedRays) {
        return 1;
    }
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
}

/// Runs the shooting on `threads` threads, each counting into its own buffer; the calling thread
/// is one of them. Fewer run if the system will not start more.
std::vector<std::vector<std::uint32_t>> ShootOnThreads(Shooting& shooting, int threads,
                                                       std::size_t pixels)
{
    // Reserved up front: a buffer must not move while a thread counts into it.
    std::vector<std::vector<std::uint32_t>> counts;
    counts.reserve(static_cast<std::size_t>(threads));
    counts.emplace_back(pixels, 0U);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        counts.emplace_back(pixels, 0U);
        try {
            helpers.emplace_back([&shooting, &buffer = counts.back()] { shooting.Run(buffer); });
        } catch (const std::system_error&) {
            counts.pop_back();
            break;
        }
    }
    shooting.Run(counts.front());
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return counts;
}

}  // namespace

std::int64_t RaysToShoot(const LensModel& model, const MapArea& area, std::int32_t raysPerSide)
{
    return CountRays(MakeJob(model, area, raysPerSide));
}

MagnificationMap ComputeMagnificationMap(const LensModel& model, const MapArea& area,
                                         std::int32_t raysPerSide, const MapControl* control)
{
    const Job job = MakeJob(model, area, raysPerSide);
    MagnificationMap map;
    map.Model = model;
    map.Area = area;
    map.RaysPerSide = raysPerSide;
    const std::size_t pixels =
        static_cast<std::size_t>(area.Width) * static_cast<std::size_t>(area.Height);
    const std::int64_t rays = CountRays(job);
    Shooting shooting(job, rays, control);
    const std::vector<std::vector<std::uint32_t>> counts =
        ShootOnThreads(shooting, ThreadCount(rays), pixels);
    map.RaysShot = shooting.Shot();
    map.RaysLanded = shooting.Landed();
    if (shooting.Stopped()) {
        map.Cancelled = true;
        return map;
    }
    const std::vector<std::uint64_t>& wide = shooting.Wide();
    const double perRay = 1.0 / (static_cast<double>(raysPerSide) * raysPerSide);
    map.Values.resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint64_t total = wide.empty() ? 0 : wide[i];
        for (const std::vector<std::uint32_t>& buffer : counts) {
            total += buffer[i];
        }
        map.Values[i] = static_cast<float>(static_cast<double>(total) * perRay);
    }
    return map;
}

}  // namespace lens

#endif  // HWY_ONCE
