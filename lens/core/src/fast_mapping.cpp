// The image points of bright body pixels in double precision, a vector of pixels at a time, each
// checked against a bound on its error and computed again in extended precision where the check
// cannot decide its rounding. Highway's foreach_target includes this file again for each SIMD
// target and picks the best one for the CPU at run time; everything outside the HWY_NAMESPACE
// block is compiled once.

#include "mapped_body.h"

#ifndef LENS_FAST_MAPPING_SHARED
#define LENS_FAST_MAPPING_SHARED

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <vector>

#include "lens/core/fast_mapping.h"
#include "lens/core/frame.h"
#include "lens/core/helper_thread.h"

namespace lens::fast_mapping_detail {

/// Surface index of a write that falls off the surface.
inline constexpr std::int32_t OffSurface = -1;
/// Surface index of an image whose pixel double precision cannot decide.
inline constexpr std::int32_t Undecided = -2;

/// The lens and the surface, in double precision, for the vector kernel.
struct Geometry {
    double RingTerm = 0;  ///< 4 R^2, exactly the extended value
    double CenterX = 0;
    double CenterY = 0;
    double Width = 0;  ///< of the surface
    double Height = 0;
};

/// One body column to gather the bright pixels of, and where they go: from each row's tables
/// and the column's own unlensed x, each bright pixel's row, surface word, y in double precision
/// and unlensed pixel's surface index, one after another.
struct ColumnGather {
    const ColorValue* Column = nullptr;  ///< the column's top pixel
    std::size_t Stride = 0;              ///< between rows; Stride * Height fits 31 bits
    std::int32_t Height = 0;
    const double* RowY = nullptr;               ///< lens-plane y of each row, in double precision
    const std::int32_t* RowOriginal = nullptr;  ///< surface index of each row's unlensed pixel
                                                ///< at surface x 0, or OffSurface
    std::int32_t OriginalX = OffSurface;        ///< surface x of the unlensed column, or OffSurface
    bool Prefetch = true;  ///< whether to fetch rows ahead: no column before has fetched its lines
    std::int32_t* Rows = nullptr;
    std::uint32_t* Words = nullptr;
    double* Ys = nullptr;
    std::int32_t* Originals = nullptr;
};

}  // namespace lens::fast_mapping_detail

#endif  // LENS_FAST_MAPPING_SHARED

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "src/fast_mapping.cpp"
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

namespace lens {

HWY_EXPORT(GatherBright);
HWY_EXPORT(MapPoints);
HWY_EXPORT(MapPointsChecked);

namespace {

using fast_mapping_detail::Geometry;
using fast_mapping_detail::OffSurface;
using fast_mapping_detail::Undecided;

std::atomic<std::int64_t> mappedPixels{0};
std::atomic<std::int64_t> recomputedPixels{0};
std::atomic<int> mappingThreads{2};

/// Body pixels per block of columns, the unit of work handed between the threads, and on one
/// thread: small enough that a block's results are still in the cache when they are drawn.
constexpr std::int64_t ThreadedBlockPixels = 8192;
constexpr std::int64_t BlockPixels = 2048;
/// Blocks computed and not yet drawn, at most.
constexpr int SlotCount = 4;
/// Room past the end of a block's arrays for one whole vector of any target.
constexpr std::size_t VectorRoom = 64;
/// Bodies of fewer pixels are mapped on one thread: a second costs more to start than it saves.
constexpr std::int64_t ThreadedPixels = 1 << 17;

/// One block's bright pixels in scan order: each one's row, surface word, y in double precision
/// and the surface indices of its three writes.
struct Slot {
    std::vector<std::int32_t> Rows;
    std::vector<std::uint32_t> Words;
    std::vector<double> Ys;
    std::vector<std::int32_t> Original;
    std::vector<std::int32_t> Outer;
    std::vector<std::int32_t> Inner;
    std::size_t Count = 0;
    std::int64_t Recomputed = 0;
    LastBright Last;
    std::atomic<int> Ready{-1};  ///< the block whose results these are, once complete

    void Reserve(std::size_t pixels)
    {
        const std::size_t size = pixels + VectorRoom;
        // Every array is checked: a refused allocation can leave the first ones grown and the
        // rest not.
        if (std::min({Rows.size(), Words.size(), Ys.size(), Original.size(), Outer.size(),
                      Inner.size()}) < size) {
            Rows.assign(size, 0);
            Words.assign(size, 0);
            Ys.assign(size, 1.0);
            Original.assign(size, 0);
            Outer.assign(size, 0);
            Inner.assign(size, 0);
        }
    }
};

/// What every block of a frame's body scan shares: the body, where its rows lie and where their
/// unlensed pixels go, and the mapping in both precisions.
struct Scan {
    const ColorValue* Pixels = nullptr;
    std::size_t Stride = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t ColumnsPerBlock = 1;
    std::int32_t Blocks = 0;
    Mapper Exact;
    Geometry Fast;
    Extended SweepOffset = 0;
    bool Original = false;
    std::int32_t SurfaceWidth = 0;
    std::int32_t SurfaceHeight = 0;
    bool RowsInRange = false;                   ///< every row's |y| at most 2^500
    const Extended* RowY = nullptr;             ///< lens-plane y of each row
    const double* RowYDouble = nullptr;         ///< the same, rounded to double
    const std::int32_t* RowOriginal = nullptr;  ///< surface index of the row's unlensed pixel
                                                ///< at surface x 0, or OffSurface

    std::int32_t Index(std::int32_t x, std::int32_t y) const
    {
        const bool inside =
            static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(SurfaceWidth) &&
            static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(SurfaceHeight);
        return inside ? y * SurfaceWidth + x : OffSurface;
    }

    /// Gathers the bright pixels of column i into `slot` from position `n` on, each with its
    /// row, surface word, y in double precision and unlensed pixel's surface index; returns the
    /// new end.
    std::size_t GatherColumn(std::int32_t i, std::int32_t first, Slot& slot, std::size_t n) const
    {
        const Extended x = i + SweepOffset;
        const std::int32_t originalX = Round(Exact.centerX + x);
        fast_mapping_detail::ColumnGather gather;
        gather.Column = Pixels + i;
        // Rows are whole cache lines apart, so a column fetches lines for the 15 after it.
        gather.Prefetch = i == first || reinterpret_cast<std::uintptr_t>(gather.Column) % 64 == 0;
        gather.Stride = Stride;
        gather.Height = Height;
        gather.RowY = RowYDouble;
        gather.RowOriginal = RowOriginal;
        gather.OriginalX = Original && static_cast<std::uint32_t>(originalX) <
                                           static_cast<std::uint32_t>(SurfaceWidth)
                               ? originalX
                               : OffSurface;
        gather.Rows = slot.Rows.data();
        gather.Words = slot.Words.data();
        gather.Ys = slot.Ys.data();
        gather.Originals = slot.Original.data();
        return HWY_DYNAMIC_DISPATCH(GatherBright)(gather, n);
    }

    /// Finds the images of the bright pixels [begin, end) of `slot`, all in column i.
    void MapColumn(std::int32_t i, Slot& slot, std::size_t begin, std::size_t end) const
    {
        const Extended x = i + SweepOffset;
        const auto xDouble = static_cast<double>(x);
        // With x an integer other than 0, x^2 + y^2 lies in the bound's range for every row with
        // |y| <= 2^500.
        const bool inRange = RowsInRange && xDouble != 0 && std::fabs(xDouble) <= 0x1p500;
        const bool undecided =
            (inRange ? HWY_DYNAMIC_DISPATCH(MapPoints) : HWY_DYNAMIC_DISPATCH(MapPointsChecked))(
                Fast, xDouble, slot.Ys.data() + begin, end - begin, slot.Outer.data() + begin,
                slot.Inner.data() + begin);
        if (!undecided) {
            return;
        }
        for (std::size_t k = begin; k < end; ++k) {
            if (slot.Outer[k] != Undecided) {
                continue;
            }
            ImagePixels pixels;
            if (Exact.Images(x, RowY[slot.Rows[k]], pixels)) {
                slot.Outer[k] = Index(pixels.OuterX, pixels.OuterY);
                slot.Inner[k] = Index(pixels.InnerX, pixels.InnerY);
            } else {
                slot.Outer[k] = OffSurface;
                slot.Inner[k] = OffSurface;
            }
            ++slot.Recomputed;
        }
    }

    /// Computes block b into `slot`.
    void Compute(int b, Slot& slot) const
    {
        const std::int32_t first = b * ColumnsPerBlock;
        const std::int32_t last = std::min(Width, first + ColumnsPerBlock);
        slot.Recomputed = 0;
        slot.Last = {};
        std::size_t n = 0;
        for (std::int32_t i = first; i < last; ++i) {
            const std::size_t begin = n;
            n = GatherColumn(i, first, slot, n);
            if (n == begin) {
                continue;
            }
            slot.Last = {i, slot.Rows[n - 1]};
            MapColumn(i, slot, begin, n);
        }
        slot.Count = n;
    }
};

/// Writes a computed block onto the surface's words, in scan order.
void DrawSlot(const Slot& slot, std::uint32_t* bits, std::uint32_t size)
{
    const std::size_t count = slot.Count;
    const std::uint32_t* words = slot.Words.data();
    const std::int32_t* originals = slot.Original.data();
    const std::int32_t* outers = slot.Outer.data();
    const std::int32_t* inners = slot.Inner.data();
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t word = words[k];
        const auto original = static_cast<std::uint32_t>(originals[k]);
        const auto outer = static_cast<std::uint32_t>(outers[k]);
        const auto inner = static_cast<std::uint32_t>(inners[k]);
        if (original < size) {
            bits[original] = word;
        }
        if (outer < size) {
            bits[outer] = word;
        }
        if (inner < size) {
            bits[inner] = word;
        }
    }
}

/// Per thread, the memory a frame's scan works in, kept from frame to frame.
struct Workspace {
    std::array<Slot, SlotCount> Slots;
    std::vector<Extended> RowY;
    std::vector<double> RowYDouble;
    std::vector<std::int32_t> RowOriginal;
};

/// Blocks are computed by whichever thread comes first and drawn by the calling thread alone,
/// strictly in order. A block may be computed only while its slot's previous block is drawn.
class Pipeline {
public:
    Pipeline(const Scan& scan, std::array<Slot, SlotCount>& slots) : scan_(scan), slots_(slots) {}

    /// The second thread: computes blocks as they come until none are left.
    void Help()
    {
        for (;;) {
            const int b = claimed_.fetch_add(1, std::memory_order_relaxed);
            if (b >= scan_.Blocks) {
                return;
            }
            for (int seen = drawn_.load(std::memory_order_acquire); b >= seen + SlotCount;
                 seen = drawn_.load(std::memory_order_acquire)) {
                drawn_.wait(seen, std::memory_order_acquire);
            }
            Slot& slot = slots_[static_cast<std::size_t>(b % SlotCount)];
            scan_.Compute(b, slot);
            slot.Ready.store(b, std::memory_order_release);
            slot.Ready.notify_one();
        }
    }

    /// The calling thread: draws every block in order, computing those nobody has taken yet.
    void Draw(DrawingSurface& surface, std::int64_t& mapped, std::int64_t& recomputed,
              LastBright& last)
    {
        std::uint32_t* bits = surface.Bits();
        const auto size = static_cast<std::uint32_t>(surface.Width()) *
                          static_cast<std::uint32_t>(surface.Height());
        for (int next = 0; next < scan_.Blocks;) {
            Slot& slot = slots_[static_cast<std::size_t>(next % SlotCount)];
            const int ready = slot.Ready.load(std::memory_order_acquire);
            if (ready == next) {
                DrawSlot(slot, bits, size);
                mapped += static_cast<std::int64_t>(slot.Count);
                recomputed += slot.Recomputed;
                if (slot.Last.Column >= 0) {
                    last = slot.Last;
                }
                ++next;
                drawn_.store(next, std::memory_order_release);
                drawn_.notify_one();
                continue;
            }
            const int b = Claim(next + SlotCount);
            if (b >= 0) {
                Slot& own = slots_[static_cast<std::size_t>(b % SlotCount)];
                scan_.Compute(b, own);
                own.Ready.store(b, std::memory_order_relaxed);
                continue;
            }
            // The next block is the other thread's, and under way.
            slot.Ready.wait(ready, std::memory_order_acquire);
        }
    }

private:
    /// Takes the next block to compute if it is below `limit`; -1 otherwise.
    int Claim(int limit)
    {
        int b = claimed_.load(std::memory_order_relaxed);
        while (b < scan_.Blocks && b < limit) {
            if (claimed_.compare_exchange_weak(b, b + 1, std::memory_order_relaxed)) {
                return b;
            }
        }
        return -1;
    }

    const Scan& scan_;
    std::array<Slot, SlotCount>& slots_;
    std::atomic<int> claimed_{0};
    std::atomic<int> drawn_{0};
};

/// The lens and surface in double precision, or false when the bound above does not cover them.
bool FastGeometry(const Mapper& mapper, const DrawingSurface& surface, Geometry& geometry)
{
    const auto ringTerm = static_cast<double>(mapper.ringTerm);
    const std::int64_t pixels = static_cast<std::int64_t>(surface.Width()) * surface.Height();
    if (!(ringTerm >= 0) || !(ringTerm <= 0x1p100) ||
        static_cast<Extended>(ringTerm) != mapper.ringTerm || pixels >= INT32_MAX) {
        return false;
    }
    geometry = {ringTerm, static_cast<double>(mapper.centerX), static_cast<double>(mapper.centerY),
                static_cast<double>(surface.Width()), static_cast<double>(surface.Height())};
    return true;
}

/// Fills the per-row tables of `scan` from `workspace`.
void PrepareRows(Scan& scan, Workspace& workspace, Extended verticalOffset)
{
    const auto height = static_cast<std::size_t>(scan.Height);
    workspace.RowY.resize(height);
    workspace.RowYDouble.resize(height + VectorRoom);
    workspace.RowOriginal.resize(height + VectorRoom);
    scan.RowsInRange = true;
    for (std::int32_t j = 0; j < scan.Height; ++j) {
        const Extended y = j + verticalOffset;
        scan.RowsInRange = scan.RowsInRange && std::fabs(y) <= 0x1p500L;
        const std::int32_t screenY = Round(scan.Exact.centerY - y);
        const auto row = static_cast<std::size_t>(j);
        workspace.RowY[row] = y;
        workspace.RowYDouble[row] = static_cast<double>(y);
        workspace.RowOriginal[row] =
            static_cast<std::uint32_t>(screenY) < static_cast<std::uint32_t>(scan.SurfaceHeight)
                ? screenY * scan.SurfaceWidth
                : OffSurface;
    }
    scan.RowY = workspace.RowY.data();
    scan.RowYDouble = workspace.RowYDouble.data();
    scan.RowOriginal = workspace.RowOriginal.data();
}

/// Runs the pipeline, on two threads when `threaded` and a thread can be had.
void RunPipeline(const Scan& scan, bool threaded, Workspace& workspace, DrawingSurface& surface,
                 LastBright& last)
{
    for (Slot& slot : workspace.Slots) {
        slot.Ready.store(-1, std::memory_order_relaxed);
    }
    Pipeline pipeline(scan, workspace.Slots);
    // Without a helper, or when none can be had, the calling thread computes every block itself.
    std::optional<HelperThread> helper;
    if (threaded && scan.Blocks > 1) {
        helper.emplace([&pipeline] { pipeline.Help(); });
    }
    std::int64_t mapped = 0;
    std::int64_t recomputed = 0;
    pipeline.Draw(surface, mapped, recomputed, last);
    if (helper) {
        helper->Join();
    }
    CountMapping(mapped, recomputed);
}

}  // namespace

bool DrawMappedBody(const SpriteBitmap& body, const Mapper& mapper, Extended sweepOffset,
                    Extended verticalOffset, bool original, DrawingSurface& surface,
                    LastBright& last)
{
    Scan scan;
    // Vector gathers index a body's pixels in 31 bits.
    if (!FastGeometry(mapper, surface, scan.Fast) ||
        body.Stride() * static_cast<std::size_t>(body.Height()) > INT32_MAX) {
        return false;
    }
    scan.Pixels = body.Row(0);
    scan.Stride = body.Stride();
    scan.Width = body.Width();
    scan.Height = body.Height();
    const bool threaded = static_cast<std::int64_t>(scan.Width) * scan.Height >= ThreadedPixels &&
                          MappingThreads() > 1;
    scan.ColumnsPerBlock = static_cast<std::int32_t>(
        std::max<std::int64_t>(1, (threaded ? ThreadedBlockPixels : BlockPixels) / scan.Height));
    scan.Blocks = static_cast<std::int32_t>(
        (static_cast<std::int64_t>(scan.Width) + scan.ColumnsPerBlock - 1) / scan.ColumnsPerBlock);
    scan.Exact = mapper;
    scan.SweepOffset = sweepOffset;
    scan.Original = original;
    scan.SurfaceWidth = surface.Width();
    scan.SurfaceHeight = surface.Height();

    thread_local Workspace workspace;
    try {
        for (Slot& slot : workspace.Slots) {
            slot.Reserve(static_cast<std::size_t>(scan.ColumnsPerBlock) *
                         static_cast<std::size_t>(scan.Height));
        }
        PrepareRows(scan, workspace, verticalOffset);
    } catch (const std::bad_alloc&) {
        return false;
    }
    last = {};
    RunPipeline(scan, threaded, workspace, surface, last);
    return true;
}

void CountMapping(std::int64_t mapped, std::int64_t recomputed)
{
    mappedPixels.fetch_add(mapped, std::memory_order_relaxed);
    recomputedPixels.fetch_add(recomputed, std::memory_order_relaxed);
}

MappingStats ReadMappingStats()
{
    return {mappedPixels.load(std::memory_order_relaxed),
            recomputedPixels.load(std::memory_order_relaxed)};
}

void ResetMappingStats()
{
    mappedPixels.store(0, std::memory_order_relaxed);
    recomputedPixels.store(0, std::memory_order_relaxed);
}

void SetMappingThreads(int threads)
{
    mappingThreads.store(std::clamp(threads, 1, 2), std::memory_order_relaxed);
}

int MappingThreads()
{
    return mappingThreads.load(std::memory_order_relaxed);
}

}  // namespace lens

#endif  // HWY_ONCE
