// Speed of the magnification map: rays a second through each lens model on every core, and the
// time for the window's map (707 × 467 at K = 10) with the ring radius of the designed lens.
#include <benchmark/benchmark.h>

#include <ctime>

#include "lens/analysis/magnification_map.h"

namespace {

/// The image control of the window, with the lens at its centre.
constexpr lens::MapArea WindowArea{707, 467, 353, 233};

void ShootMaps(benchmark::State& bench, const lens::LensModel& model)
{
    const auto k = static_cast<std::int32_t>(bench.range(0));
    std::int64_t rays = 0;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : bench) {
        const lens::MagnificationMap map = lens::ComputeMagnificationMap(model, WindowArea, k);
        rays += map.RaysShot;
        benchmark::DoNotOptimize(map.Values.data());
    }
    bench.counters["rays_per_s"] =
        benchmark::Counter(static_cast<double>(rays), benchmark::Counter::kIsRate);
    bench.counters["rays_per_map"] = static_cast<double>(rays) / bench.iterations();
    // Per second of processor time, summed over the threads: what one core shoots, whatever
    // else the machine runs meanwhile.
    const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    bench.counters["rays_per_core_s"] = static_cast<double>(rays) / cpuSeconds;
}

void BM_MapPointMass(benchmark::State& bench) { ShootMaps(bench, lens::PointMass{50}); }
void BM_MapBinary(benchmark::State& bench) { ShootMaps(bench, lens::BinaryLens{50, 0.1, 0.8, 0}); }
void BM_MapIsothermalSphere(benchmark::State& bench)
{
    ShootMaps(bench, lens::IsothermalSphere{50});
}

/// K of the window's map and of a finer one, timed by the clock on the wall: the map runs on
/// every core, so the calling thread's processor time would flatter it.
void RaysPerSide(benchmark::internal::Benchmark* bench)
{
    bench->ArgName("K")->Arg(10)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_MapPointMass)->Apply(RaysPerSide);
BENCHMARK(BM_MapBinary)->Apply(RaysPerSide);
BENCHMARK(BM_MapIsothermalSphere)->Apply(RaysPerSide);

}  // namespace

BENCHMARK_MAIN();
