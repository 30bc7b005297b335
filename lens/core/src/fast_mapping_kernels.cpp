// The image points of bright body pixels in double precision, a vector of pixels at a time, each
// checked against a bound on its error and computed again in extended precision where the check
// cannot decide its rounding. Highway's foreach_target includes this file again for each SIMD
// target and picks the best one for the CPU at run time; everything outside the HWY_NAMESPACE
// block is compiled once.

#include "fast_mapping_kernels.h"

#include <cfloat>
#include <cmath>

#include "lens/core/frame.h"

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "src/fast_mapping_kernels.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace lens {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using fast_mapping_detail::ColumnGather;
using fast_mapping_detail::Geometry;

/// Appends the bright pixels of a column at position `n` of the gather's arrays, a vector of rows
/// at a time; returns the new end. Whole vectors are written: the arrays, and the row tables, have
/// room for one more past the end.
std::size_t GatherBright(const ColumnGather& gather, std::size_t n)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<std::int32_t, decltype(d)> di;
    const hn::RebindToUnsigned<decltype(di)> du;
    const auto lanes = static_cast<std::int32_t>(hn::Lanes(d));
    const auto stride = hn::Set(di, static_cast<std::int32_t>(gather.Stride));
    const auto threshold = hn::Set(di, BrightnessThreshold);
    const auto lowByte = hn::Set(du, 0xFFU);
    const auto green = hn::Set(du, 0xFF00U);
    const auto opaque = hn::Set(du, 0xFF000000U);
    const bool originalColumn = gather.OriginalX != fast_mapping_detail::OffSurface;
    const auto originalX = hn::Set(di, gather.OriginalX);
    const auto offSurface = hn::Set(di, fast_mapping_detail::OffSurface);
    // Rows far enough below are fetched while these are gathered.
    const std::size_t ahead = 4 * static_cast<std::size_t>(lanes) * gather.Stride;
    for (std::int32_t j = 0; j < gather.Height; j += lanes) {
        const auto rows = hn::Iota(di, j);
        const auto within = hn::FirstN(di, static_cast<std::size_t>(gather.Height - j));
        if (gather.Prefetch && j + 5 * lanes <= gather.Height) {
            const ColorValue* next =
                gather.Column + static_cast<std::size_t>(j) * gather.Stride + ahead;
            for (std::int32_t k = 0; k < lanes; ++k) {
                __builtin_prefetch(next + static_cast<std::size_t>(k) * gather.Stride);
            }
        }
        const auto color =
            hn::GatherIndex(di, gather.Column, hn::IfThenElseZero(within, hn::Mul(rows, stride)));
        const auto bright = hn::And(within, hn::Gt(color, threshold));
        // 0x00BBGGRR to the surface's 0xFFRRGGBB.
        const auto c = hn::BitCast(du, color);
        const auto word = hn::Or(hn::Or(hn::ShiftLeft<16>(hn::And(c, lowByte)), hn::And(c, green)),
                                 hn::Or(hn::And(hn::ShiftRight<16>(c), lowByte), opaque));
        // A row off the surface has OffSurface (-1), which the sign spreads over the sum.
        const auto rowOriginal = hn::LoadU(di, gather.RowOriginal + j);
        const auto original = originalColumn ? hn::Or(hn::Add(rowOriginal, originalX),
                                                      hn::ShiftRight<31>(rowOriginal))
                                             : offSurface;
        if (hn::AllTrue(di, bright)) {
            hn::StoreU(rows, di, gather.Rows + n);
            hn::StoreU(word, du, gather.Words + n);
            hn::StoreU(original, di, gather.Originals + n);
            hn::StoreU(hn::LoadU(d, gather.RowY + j), d, gather.Ys + n);
        } else if (!hn::AllFalse(di, bright)) {
            hn::StoreU(hn::Compress(rows, bright), di, gather.Rows + n);
            hn::StoreU(hn::Compress(word, hn::RebindMask(du, bright)), du, gather.Words + n);
            hn::StoreU(hn::Compress(original, bright), di, gather.Originals + n);
            // Doubles one by one: a compress of 64-bit lanes is slow on some processors.
            const std::size_t count = hn::CountTrue(di, bright);
            for (std::size_t k = n; k < n + count; ++k) {
                gather.Ys[k] = gather.RowY[gather.Rows[k]];
            }
        }
        n += hn::CountTrue(di, bright);
    }
    return n;
}

// Error bound. The designed mapping computes, in extended precision (unit roundoff U = 2^-64),
// v = x F + c for an image's x and v = c - y F for its y, where F is the outer factor
// (sqrt(K / (x^2 + y^2) + 1) + 1) / 2 or the inner one G = 1 - F, and then rounds v half to even.
// Here the outer image takes the same operations in double precision (u = 2^-53) on the extended
// inputs rounded to double, and the inner one v = (x + c) - x F, or (c - y) + y F. With X the
// input coordinate (x or y), to first order in u:
//   inputs:          |x^ - x|, |y^ - y| <= u |x|, u |y|, which moves x^2 + y^2 by <= 2u relative
//                    and F by <= u relative (its logarithmic derivative in x^2 + y^2 is below 1/2);
//   x^2 + y^2:       <= 2u more from the squares and u from the sum;
//   K / d, + 1:      <= u each; a sum of two non-negative terms keeps the relative error;
//   sqrt, + 1:       halves the relative error, then adds u; adds u; so |F^ - F| <= 5u F;
//   X F:             |X^ F^ - X F| <= |X| 5u F + u |X| F + u |X| F = 7u |X| F;
//   outer, + c:      adds u |v|: 7u |X| F + u |v| in all;
//   inner:           X + c adds u |X| + u (|X| + |c|), the last sum u |v|: 9u |X| F + u |c| + u |v|
//                    in all (as F >= 1).
// The extended path computes v as designed, without the input rounding: |G - G~| <= 5U F + U |G|
// <= 6U F (as |G| < F), so at most 7U |X| F + U |v| for either image. Since |v| <= |X| F + |c|,
// the two results differ by less than 11u |X| F + 3u |c| <= 11u (2 |X| F + |c|).
// The bound used, for both images alike, is E = 2^-49 (2 |X| F^ + |c|) + 2^-900: 16u covers the
// second-order terms and the rounding of E and of the test below, the absolute term whatever
// underflows when a coordinate is tiny. It holds while x^2 + y^2 lies in 2^-900..DBL_MAX and K is
// a non-negative double up to 2^100 (so that t + 1 cannot cancel and nothing overflows); any
// other pixel goes the extended way.
//
// A coordinate v^ with |v^ - Round(v^)| < 1/2 - E lies farther than E from every half, so the
// extended value lies between the same two halves and rounds to the same integer. A pixel is
// decided when all four of its coordinates are; any other goes the extended way. (Beyond about
// 2^47 E passes 1/2 and nothing is decided: only wild offsets get there.)

constexpr double ErrorScale = 0x1p-49;
constexpr double ErrorFloor = 0x1p-900;
constexpr double MinDistanceSquared = 0x1p-900;

/// The image at (vx, vy): its surface index where it rounds onto the surface, else OffSurface;
/// `decided` keeps only the lanes where both coordinates lie closer than (hx, hy) to an integer.
template <class D, class V, class M>
HWY_INLINE V ImageIndex(D d, V vx, V hx, V vy, V hy, V width, V height, M& decided)
{
    const auto zero = hn::Zero(d);
    const auto rx = hn::Round(vx);
    const auto ry = hn::Round(vy);
    // v - Round(v) is exact for every |v| < 2^52; beyond, it is 0, and E > 1/2 there.
    decided = hn::And(decided, hn::And(hn::Lt(hn::Abs(hn::Sub(vx, rx)), hx),
                                       hn::Lt(hn::Abs(hn::Sub(vy, ry)), hy)));
    const auto inside = hn::And(hn::And(hn::Ge(rx, zero), hn::Lt(rx, width)),
                                hn::And(hn::Ge(ry, zero), hn::Lt(ry, height)));
    // Below 2^31, so the index is exact.
    return hn::IfThenElse(inside, hn::Add(hn::Mul(ry, width), rx),
                          hn::Set(d, static_cast<double>(fast_mapping_detail::OffSurface)));
}

/// Maps the points (x, ys[k]) for k < count and stores the surface index of each one's outer and
/// inner image; a pixel that double precision cannot decide gets Undecided as its outer index.
/// Returns whether any pixel did. `checked` tests each x^2 + y^2 for the range of the bound; a
/// caller that knows it in range for every row leaves it false. Reads and writes whole vectors:
/// the arrays have room for one more vector past `count`, whose lanes are ignored.
template <bool checked>
bool MapPointsOf(const Geometry& geometry, double x, const double* ys, std::size_t count,
                 std::int32_t* outer, std::int32_t* inner)
{
    const hn::ScalableTag<double> d;
    const hn::Rebind<std::int32_t, decltype(d)> di;
    const std::size_t lanes = hn::Lanes(d);
    const auto one = hn::Set(d, 1.0);
    const auto half = hn::Set(d, 0.5);
    const auto ringTerm = hn::Set(d, geometry.RingTerm);
    const auto cx = hn::Set(d, geometry.CenterX);
    const auto cy = hn::Set(d, geometry.CenterY);
    const auto width = hn::Set(d, geometry.Width);
    const auto height = hn::Set(d, geometry.Height);
    const auto undecided = hn::Set(d, static_cast<double>(fast_mapping_detail::Undecided));
    // 1/2 - E = (1/2 - 2^-49 |c| - 2^-900) - 2^-48 |X F|.
    const auto xHalf = hn::Set(d, 0.5 - ErrorScale * std::fabs(geometry.CenterX) - ErrorFloor);
    const auto yHalf = hn::Set(d, 0.5 - ErrorScale * std::fabs(geometry.CenterY) - ErrorFloor);
    const auto slope = hn::Set(d, 2 * ErrorScale);
    const auto vx = hn::Set(d, x);
    const auto xAndCenter = hn::Set(d, x + geometry.CenterX);
    const auto xSquared = hn::Mul(vx, vx);
    bool any = false;
    for (std::size_t k = 0; k < count; k += lanes) {
        const auto y = hn::LoadU(d, ys + k);
        const auto d2 = hn::Add(xSquared, hn::Mul(y, y));
        auto decided = hn::FirstN(d, lanes);
        if constexpr (checked) {
            decided = hn::And(hn::Ge(d2, hn::Set(d, MinDistanceSquared)),
                              hn::Le(d2, hn::Set(d, DBL_MAX)));
        }
        const auto f = hn::Mul(hn::Add(hn::Sqrt(hn::Add(hn::Div(ringTerm, d2), one)), one), half);
        const auto xf = hn::Mul(vx, f);
        const auto yf = hn::Mul(y, f);
        const auto hx = hn::Sub(xHalf, hn::Mul(slope, hn::Abs(xf)));
        const auto hy = hn::Sub(yHalf, hn::Mul(slope, hn::Abs(yf)));
        const auto outerIndex =
            ImageIndex(d, hn::Add(xf, cx), hx, hn::Sub(cy, yf), hy, width, height, decided);
        const auto innerIndex = ImageIndex(d, hn::Sub(xAndCenter, xf), hx,
                                           hn::Add(hn::Sub(cy, y), yf), hy, width, height, decided);
        hn::StoreU(hn::DemoteTo(di, hn::IfThenElse(decided, outerIndex, undecided)), di, outer + k);
        hn::StoreU(hn::DemoteTo(di, innerIndex), di, inner + k);
        any = any || !hn::AllTrue(d, hn::Or(decided, hn::Not(hn::FirstN(d, count - k))));
    }
    return any;
}

bool MapPoints(const Geometry& geometry, double x, const double* ys, std::size_t count,
               std::int32_t* outer, std::int32_t* inner)
{
    return MapPointsOf<false>(geometry, x, ys, count, outer, inner);
}

bool MapPointsChecked(const Geometry& geometry, double x, const double* ys, std::size_t count,
                      std::int32_t* outer, std::int32_t* inner)
{
    return MapPointsOf<true>(geometry, x, ys, count, outer, inner);
}

}  // namespace HWY_NAMESPACE
}  // namespace lens
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

namespace lens::fast_mapping_detail {

HWY_EXPORT(GatherBright);
HWY_EXPORT(MapPoints);
HWY_EXPORT(MapPointsChecked);

std::size_t GatherBrightPixels(const ColumnGather& gather, std::size_t n)
{
    return HWY_DYNAMIC_DISPATCH(GatherBright)(gather, n);
}

bool MapImagePoints(const Geometry& geometry, double x, const double* ys, std::size_t count,
                    std::int32_t* outer, std::int32_t* inner, bool checked)
{
    return (checked ? HWY_DYNAMIC_DISPATCH(MapPointsChecked) : HWY_DYNAMIC_DISPATCH(MapPoints))(
        geometry, x, ys, count, outer, inner);
}

}  // namespace lens::fast_mapping_detail

#endif  // HWY_ONCE
