// The fast mapping's pipeline: a body's columns in blocks, their bright pixels gathered and
// mapped in double precision by the vector kernels (fast_mapping_kernels.cpp), the pixels that
// double precision cannot decide mapped again in extended precision, and every block drawn in
// order, on one thread or two.

#include "mapped_body.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>
#include <optional>
#include <vector>

#include "fast_mapping_kernels.h"
#include "lens/core/fast_mapping.h"
#include "lens/core/frame.h"
#include "lens/core/helper_thread.h"

namespace lens {

namespace {

using fast_mapping_detail::Geometry;
using fast_mapping_detail::OffSurface;
using fast_mapping_detail::Undecided;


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
        return fast_mapping_detail::GatherBrightPixels(gather, n);
    }

    /// Finds the images of the bright pixels [begin, end) of `slot`, all in column i.
    void MapColumn(std::int32_t i, Slot& slot, std::size_t begin, std::size_t end) const
    {
        const Extended x = i + SweepOffset;
        const auto xDouble = static_cast<double>(x);
        // With x an integer other than 0, x^2 + y^2 lies in the bound's range for every row with
        // |y| <= 2^500.
        const bool inRange = RowsInRange && xDouble != 0 && std::fabs(xDouble) <= 0x1p500;
        const bool undecided = fast_mapping_detail::MapImagePoints(
            Fast, xDouble, slot.Ys.data() + begin, end - begin, slot.Outer.data() + begin,
            slot.Inner.data() + begin, !inRange);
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

}  // namespace lens
