// What the fast mapping counted, and on how many threads it may run: process-wide settings and
// figures, read by the benchmarks and the tests.

#include <algorithm>
#include <atomic>

#include "lens/core/fast_mapping.h"
#include "mapped_body.h"

namespace lens {

namespace {

std::atomic<std::int64_t> mappedPixels{0};
std::atomic<std::int64_t> recomputedPixels{0};
std::atomic<int> mappingThreads{2};

}  // namespace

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
