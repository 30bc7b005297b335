// Speed of the lens models' views: the mapped images of the shipped body through a binary lens
// (one frame of the Images view, warm-started pixel to pixel, beside solving every pixel cold),
// and the critical curves and caustics recomputed after a change of the binary's parameters.
#include <benchmark/benchmark.h>

#include "lens/analysis/caustics.h"
#include "lens/analysis/model_images.h"
#include "lens/core/frame.h"
#include "lens/models/binary_lens.h"
#include "shipped_body.h"

namespace {

using lens::SpriteBitmap;

/// The binary of the arguments: q in thousandths, s in hundredths, R = 50 as the designed run.
lens::BinaryLens LensOf(const benchmark::State& bench)
{
    return {50, static_cast<double>(bench.range(0)) / 1000,
            static_cast<double>(bench.range(1)) / 100, 30};
}

/// Close, intermediate and wide binaries, and a planet.
void Binaries(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"q_milli", "s_centi"})
        ->Args({1000, 60})
        ->Args({1000, 100})
        ->Args({100, 80})
        ->Args({1000, 250})
        ->Args({1, 120});
}

enum class Start { Warm, Cold };

/// One frame of the Images view in the designed 707 x 467 image, the body passing behind the
/// lens, where the most pixels see the caustics.
void ImageFrames(benchmark::State& bench, Start start)
{
    const SpriteBitmap* body = bench_support::ShippedBodyOrSkip(bench);
    if (body == nullptr) {
        return;
    }
    const lens::BinaryLens binary = LensOf(bench);
    lens::DrawingSurface surface(707, 467);
    const double vertical = -body->Height() / 2.0;
    std::int64_t images = 0;
    for (auto _ : bench) {
        const auto step = static_cast<double>(bench.iterations() % 40);
        const double sweep = -body->Width() / 2.0 - 20 + step;
        if (start == Start::Warm) {
            images = lens::DrawModelImages(*body, sweep, vertical, 353, 233, binary, surface);
        } else {
            images = 0;
            for (std::int32_t i = 0; i < body->Width(); ++i) {
                for (std::int32_t j = 0; j < body->Height(); ++j) {
                    if (lens::IsBright(body->Pixel(i, j))) {
                        images += lens::BinaryImages(binary, {i + sweep, j + vertical}).Count;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(surface.Bits());
    }
    bench.counters["images"] = static_cast<double>(images);
}

void BM_BinaryImagesOfTheBody(benchmark::State& bench) { ImageFrames(bench, Start::Warm); }
void BM_BinaryImagesOfTheBodyCold(benchmark::State& bench) { ImageFrames(bench, Start::Cold); }
BENCHMARK(BM_BinaryImagesOfTheBody)->Apply(Binaries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryImagesOfTheBodyCold)->Apply(Binaries)->Unit(benchmark::kMillisecond);

/// The curves after each change of the separation, as a window recomputes them.
void BM_CausticsAfterAChange(benchmark::State& bench)
{
    lens::BinaryLens binary = LensOf(bench);
    const double separation = binary.Separation;
    std::size_t points = 0;
    for (auto _ : bench) {
        binary.Separation = separation + 1e-4 * static_cast<double>(bench.iterations() % 8);
        const lens::LensCurves curves = lens::CurvesOf(binary);
        points = 0;
        for (const lens::ClosedCurve& curve : curves.Caustics) {
            points += curve.size();
        }
        benchmark::DoNotOptimize(curves.Critical.data());
    }
    bench.counters["caustic_pts"] = static_cast<double>(points);
}
BENCHMARK(BM_CausticsAfterAChange)->Apply(Binaries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
