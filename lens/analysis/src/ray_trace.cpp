// The ray trace runs once per SIMD target (Highway's foreach_target includes this file again for
// each) and picks the best one for the CPU at run time. Everything outside the HWY_NAMESPACE
// block is compiled once.

#include "lens/analysis/ray_trace.h"

#ifndef LENS_RAY_TRACE_SHARED
#define LENS_RAY_TRACE_SHARED

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <variant>

#include "lens/core/frame.h"
#include "lens/core/helper_thread.h"

namespace lens::ray_trace_detail {

/// A half-open run of columns [Begin, End) of one row.
struct Span {
    std::int32_t Begin = 0;
    std::int32_t End = 0;
    std::int32_t Length() const { return End > Begin ? End - Begin : 0; }
};

/// A rectangle of pixels [Left, Right) x [Top, Bottom); empty when either side is not positive.
struct Box {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    bool HasRow(std::int32_t y) const { return y >= Top && y < Bottom && Left < Right; }
};

/// One ray trace: the body, the view, where its pixels may lie, and the surface to draw on
/// (none when only counting).
struct Job {
    const ColorValue* BodyPixels = nullptr;
    std::size_t BodyStride = 0;
    std::int32_t BodyWidth = 0;
    std::int32_t BodyHeight = 0;
    RayTraceView View;
    /// Only these pixels can see the body: the images lie within the lens's reach of their
    /// source points, or near the centre (ReachOf). Both are clipped to the image and surface.
    Box Outer;
    Box Ring;
    /// Whether every body pixel has a 32-bit index, so that vector gathers can read it.
    bool Gatherable = false;
    DrawingSurface* Surface = nullptr;
    /// The surface's words, 0xFFRRGGBB row by row; null when only counting.
    std::uint32_t* Bits = nullptr;
    std::size_t BitsPerRow = 0;

    /// The columns of row y that can see the body, in at most two runs.
    int RowSpans(std::int32_t y, Span (&spans)[2]) const
    {
        const bool outer = Outer.HasRow(y);
        const bool ring = Ring.HasRow(y);
        if (outer && ring) {
            const Box& first = Outer.Left <= Ring.Left ? Outer : Ring;
            const Box& second = Outer.Left <= Ring.Left ? Ring : Outer;
            if (second.Left <= first.Right) {
                spans[0] = {first.Left, std::max(first.Right, second.Right)};
                return 1;
            }
            spans[0] = {first.Left, first.Right};
            spans[1] = {second.Left, second.Right};
            return 2;
        }
        if (outer || ring) {
            const Box& box = outer ? Outer : Ring;
            spans[0] = {box.Left, box.Right};
            return 1;
        }
        return 0;
    }

    /// Calls visit(y, span) for the runs of candidate columns of rows [rowBegin, rowEnd), row
    /// by row, and stops after the first row in which it returns false. Returns the row after
    /// the last one visited.
    template <class Visit>
    std::int32_t WalkSpans(std::int32_t rowBegin, std::int32_t rowEnd, Visit&& visit) const
    {
        for (std::int32_t y = rowBegin; y < rowEnd; ++y) {
            Span spans[2];
            const int count = RowSpans(y, spans);
            bool more = true;
            for (int s = 0; s < count; ++s) {
                more = visit(y, spans[s]) && more;
            }
            if (!more) {
                return y + 1;
            }
        }
        return rowEnd;
    }

    /// The pixel at (x, y) sees body pixel (i, j), already known to lie inside the body: light it
    /// if that pixel is bright. Returns 1 when lit.
    std::int64_t Light(std::int32_t x, std::int32_t y, std::int32_t i, std::int32_t j) const
    {
        const ColorValue color =
            BodyPixels[static_cast<std::size_t>(j) * BodyStride + static_cast<std::size_t>(i)];
        if (!IsBright(color)) {
            return 0;
        }
        if (Surface != nullptr) {
            Surface->SetPixel(x, y, color);
        }
        return 1;
    }
};

}  // namespace lens::ray_trace_detail

#endif  // LENS_RAY_TRACE_SHARED

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "src/ray_trace.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "lens_equation-inl.h"

HWY_BEFORE_NAMESPACE();
namespace lens {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using ray_trace_detail::Job;
using ray_trace_detail::Span;

/// Lights the pixels of a vector whose lanes, where `inside` is set, see the body pixel (i, j):
/// one lane at a time, for bodies too large for 32-bit gather indices.
template <class D, class V, class M>
std::int64_t LightLanes(D d, const Job& job, std::int32_t x, std::int32_t y, std::int32_t count,
                        V i, V j, M inside)
{
    double columns[HWY_MAX_BYTES / sizeof(double)];
    double rows[HWY_MAX_BYTES / sizeof(double)];
    hn::StoreU(hn::IfThenElse(inside, i, hn::Set(d, -1.0)), d, columns);
    hn::StoreU(j, d, rows);
    std::int64_t lit = 0;
    for (std::int32_t k = 0; k < count; ++k) {
        if (columns[k] >= 0) {
            lit += job.Light(x + k, y, static_cast<std::int32_t>(columns[k]),
                             static_cast<std::int32_t>(rows[k]));
        }
    }
    return lit;
}

/// The same with a vector gather of the body pixels and the surface words built in vectors.
template <class D, class V, class M>
std::int64_t GatherLanes(D d, const Job& job, std::int32_t x, std::int32_t y, std::int32_t count,
                         V i, V j, M inside)
{
    const hn::Rebind<std::int32_t, D> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    // Lanes outside the body get column -1, and read its first pixel, which they then ignore.
    const auto column = hn::DemoteTo(di, hn::IfThenElse(inside, i, hn::Set(d, -1.0)));
    const auto row = hn::DemoteTo(di, hn::IfThenElseZero(inside, j));
    const auto seen = hn::Gt(column, hn::Set(di, -1));
    const auto index = hn::IfThenElseZero(
        seen,
        hn::Add(hn::Mul(row, hn::Set(di, static_cast<std::int32_t>(job.BodyStride))), column));
    const auto color = hn::GatherIndex(di, job.BodyPixels, index);
    const auto lit = hn::And(hn::And(seen, hn::Gt(color, hn::Set(di, BrightnessThreshold))),
                             hn::FirstN(di, static_cast<std::size_t>(count)));
    const auto litCount = static_cast<std::int32_t>(hn::CountTrue(di, lit));
    if (litCount == 0 || job.Bits == nullptr) {
        return litCount;
    }
    // 0x00BBGGRR to the surface's 0xFFRRGGBB.
    const auto c = hn::BitCast(du, color);
    const auto lowByte = hn::Set(du, 0xFFU);
    const auto word =
        hn::Or(hn::Or(hn::ShiftLeft<16>(hn::And(c, lowByte)), hn::And(c, hn::Set(du, 0xFF00U))),
               hn::Or(hn::And(hn::ShiftRight<16>(c), lowByte), hn::Set(du, 0xFF000000U)));
    std::uint32_t* out =
        job.Bits + static_cast<std::size_t>(y) * job.BitsPerRow + static_cast<std::size_t>(x);
    if (litCount == static_cast<std::int32_t>(hn::Lanes(di))) {
        hn::StoreU(word, du, out);
        return litCount;
    }
    std::uint32_t words[HWY_MAX_BYTES / sizeof(double)];
    std::uint8_t bits[(HWY_MAX_BYTES / sizeof(double) + 7) / 8] = {};
    hn::StoreU(word, du, words);
    hn::StoreMaskBits(di, lit, bits);
    for (std::int32_t k = 0; k < count; ++k) {
        if ((bits[k / 8] >> (k % 8)) & 1) {
            out[k] = words[k];
        }
    }
    return litCount;
}

/// Traces the columns of `span` in row y, a vector of pixels at a time, with exactly the scalar
/// definition's operations in the same order: the result is the same pixel for pixel.
template <class Lens>
std::int64_t TraceSpan(const Job& job, const Lens& lens, std::int32_t y, Span span)
{
    const hn::ScalableTag<double> d;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
    const RayTraceView& view = job.View;
    const auto ty = hn::Set(d, static_cast<double>(view.CenterY) - y);
    const auto sweep = hn::Set(d, view.SweepOffset);
    const auto vertical = hn::Set(d, view.VerticalOffset);
    const auto zero = hn::Zero(d);
    const auto width = hn::Set(d, static_cast<double>(job.BodyWidth));
    const auto height = hn::Set(d, static_cast<double>(job.BodyHeight));
    const auto step = hn::Set(d, static_cast<double>(lanes));

    std::int64_t lit = 0;
    auto tx = hn::Iota(d, static_cast<double>(span.Begin) - view.CenterX);
    for (std::int32_t x = span.Begin; x < span.End; x += lanes, tx = hn::Add(tx, step)) {
        auto bx = zero;
        auto by = zero;
        SourcePoints(d, lens, tx, ty, bx, by);
        const auto i = hn::Round(hn::Sub(bx, sweep));
        const auto j = hn::Round(hn::Sub(by, vertical));
        const auto count = std::min(lanes, span.End - x);
        const auto inside = hn::And(hn::And(hn::And(hn::Ge(i, zero), hn::Lt(i, width)),
                                            hn::And(hn::Ge(j, zero), hn::Lt(j, height))),
                                    hn::FirstN(d, static_cast<std::size_t>(count)));
        if (hn::AllFalse(d, inside)) {
            continue;
        }
        lit += job.Gatherable ? GatherLanes(d, job, x, y, count, i, j, inside)
                              : LightLanes(d, job, x, y, count, i, j, inside);
    }
    return lit;
}

template <class Lens>
std::int64_t TraceRowsWith(const Job& job, const Lens& lens, std::int32_t rowBegin,
                           std::int32_t rowEnd)
{
    std::int64_t lit = 0;
    job.WalkSpans(rowBegin, rowEnd, [&](std::int32_t y, Span span) {
        lit += TraceSpan(job, lens, y, span);
        return true;
    });
    return lit;
}

/// The rows [rowBegin, rowEnd) with the loop compiled for the job's lens model.
std::int64_t TraceRows(const Job& job, std::int32_t rowBegin, std::int32_t rowEnd)
{
    return std::visit(
        [&job, rowBegin, rowEnd](const auto& lens) {
            return TraceRowsWith(job, lens_equation::NumbersOf(lens), rowBegin, rowEnd);
        },
        job.View.Model);
}

}  // namespace HWY_NAMESPACE
}  // namespace lens
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace lens {

HWY_EXPORT(TraceRows);

namespace {

using ray_trace_detail::Box;
using ray_trace_detail::Job;
using ray_trace_detail::Span;

/// Below this many candidate pixels a second thread costs more to start than it saves.
constexpr std::int64_t ThreadedWork = 150000;

/// [low, high] of surface coordinates, widened to whole pixels and clipped to [0, limit).
/// Returns an empty range for NaN bounds.
void Clip(double low, double high, std::int32_t limit, std::int32_t& begin, std::int32_t& end)
{
    begin = 0;
    end = 0;
    if (!(low <= high) || !(high >= 0) || !(low < limit)) {
        return;
    }
    begin = static_cast<std::int32_t>(std::max(0.0, std::floor(low)));
    end = static_cast<std::int32_t>(std::min(static_cast<double>(limit), std::floor(high) + 1));
}

/// Which pixels can see the body at all: those within the lens's reach of the body's rectangle
/// or of the centre (ReachOf). A pixel sees body pixel i when β lies within half a pixel of it;
/// one more pixel of margin covers the rounding of the arithmetic.
Job MakeJob(const SpriteBitmap& body, const RayTraceView& view, std::int32_t clipWidth,
            std::int32_t clipHeight)
{
    Job job;
    job.View = view;
    if (body.Empty() || clipWidth <= 0 || clipHeight <= 0) {
        return job;
    }
    job.BodyPixels = body.Row(0);
    job.BodyStride = body.Stride();
    job.BodyWidth = body.Width();
    job.BodyHeight = body.Height();
    job.Gatherable = body.Stride() * static_cast<std::size_t>(body.Height()) <= INT32_MAX;
    const ImageReach reach = ReachOf(view.Model);
    const double shift = std::fabs(reach.Shift) + 1.5;
    const double core = std::fabs(reach.Core) + 1.5;
    const double cx = view.CenterX;
    const double cy = view.CenterY;
    Clip(cx + view.SweepOffset - shift, cx + view.SweepOffset + (body.Width() - 1) + shift,
         clipWidth, job.Outer.Left, job.Outer.Right);
    Clip(cy - view.VerticalOffset - (body.Height() - 1) - shift, cy - view.VerticalOffset + shift,
         clipHeight, job.Outer.Top, job.Outer.Bottom);
    Clip(cx - core, cx + core, clipWidth, job.Ring.Left, job.Ring.Right);
    Clip(cy - core, cy + core, clipHeight, job.Ring.Top, job.Ring.Bottom);
    return job;
}

std::int64_t Trace(const Job& job)
{
    if (job.BodyPixels == nullptr) {
        return 0;
    }
    const std::int32_t top = std::min(job.Outer.Top, job.Ring.Top);
    const std::int32_t bottom = std::max(job.Outer.Bottom, job.Ring.Bottom);
    std::int64_t work = 0;
    job.WalkSpans(top, bottom, [&](std::int32_t, Span span) {
        work += span.Length();
        return true;
    });
    if (work < ThreadedWork) {
        return HWY_DYNAMIC_DISPATCH(TraceRows)(job, top, bottom);
    }
    // Two halves of about equal work; the rows are disjoint, so are the pixels written.
    std::int64_t done = 0;
    const std::int32_t split = job.WalkSpans(top, bottom, [&](std::int32_t, Span span) {
        done += span.Length();
        return done * 2 < work;
    });
    std::int64_t lower = 0;
    HelperThread helper([&] { lower = HWY_DYNAMIC_DISPATCH(TraceRows)(job, split, bottom); });
    if (!helper.Running()) {
        return HWY_DYNAMIC_DISPATCH(TraceRows)(job, top, bottom);
    }
    const std::int64_t upper = HWY_DYNAMIC_DISPATCH(TraceRows)(job, top, split);
    helper.Join();
    return upper + lower;
}

}  // namespace

std::int64_t DrawRayTracedImages(const SpriteBitmap& body, const RayTraceView& view,
                                 DrawingSurface& surface)
{
    Job job = MakeJob(body, view, std::min(view.ImageWidth, surface.Width()),
                      std::min(view.ImageHeight, surface.Height()));
    job.Surface = &surface;
    job.Bits = surface.Bits();
    job.BitsPerRow = static_cast<std::size_t>(surface.Width());
    return Trace(job);
}

std::int64_t CountRayTracedPixels(const SpriteBitmap& body, const RayTraceView& view)
{
    return Trace(MakeJob(body, view, view.ImageWidth, view.ImageHeight));
}

}  // namespace lens

#endif  // HWY_ONCE
