// Inverse ray shooting runs once per SIMD target (Highway's foreach_target includes this file
// again for each) and picks the best one for the CPU at run time. Everything outside the
// HWY_NAMESPACE block is compiled once.

#include "lens/analysis/magnification_map.h"

#include "map_job.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "src/magnification_map.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "lens_equation-inl.h"

HWY_BEFORE_NAMESPACE();
namespace lens {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using magnification_map_detail::Job;
using magnification_map_detail::Kind;
using magnification_map_detail::Span;

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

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
        SourcePoints(d, lens, tx, vy, bx, by);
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
std::int64_t ShootRowWith(const Job& job, const Lens& lens, std::int64_t row,
                          std::uint32_t* counts)
{
    const D d;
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
        return ShootRowWith(job, lens_equation::PointMassNumbers{job.Ring * job.Ring}, row, counts);
    case Kind::Binary:
        return ShootRowWith(job, job.Binary, row, counts);
    case Kind::Isothermal:
        return ShootRowWith(job, lens_equation::IsothermalNumbers{job.Ring}, row, counts);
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
#include <thread>
#include <vector>

#include "lens/core/helper_thread.h"

namespace lens {

HWY_EXPORT(ShootRow);

using magnification_map_detail::CountRays;
using magnification_map_detail::Job;
using magnification_map_detail::MakeJob;
using magnification_map_detail::RowRays;

namespace {

/// Below this many rays a second thread costs more to start than it saves.
constexpr std::int64_t ThreadedRays = 2'000'000;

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
    std::vector<HelperThread> helpers;
    helpers.reserve(static_cast<std::size_t>(threads));
    for (int t = 1; t < threads; ++t) {
        counts.emplace_back(pixels, 0U);
        helpers.emplace_back([&shooting, &buffer = counts.back()] { shooting.Run(buffer); });
        if (!helpers.back().Running()) {
            helpers.pop_back();
            counts.pop_back();
            break;
        }
    }
    shooting.Run(counts.front());
    for (HelperThread& helper : helpers) {
        helper.Join();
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
