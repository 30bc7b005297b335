// Frame composition speed: the designed scene, a large all-bright body, and the floor that a
// frame cannot beat: the same extended-precision arithmetic per pixel with no surface at all.
#include <benchmark/benchmark.h>

#include <cmath>

#include "lens/frame.h"

namespace {

using lens::ColorValue;
using lens::Extended;

/// A round sprite: bright inside a disc of `radius` about its middle, black outside.
lens::SpriteBitmap Disc(std::int32_t size, double radius)
{
    std::vector<ColorValue> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (std::int32_t y = 0; y < size; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
            const double dx = x - size / 2.0;
            const double dy = y - size / 2.0;
            pixels[static_cast<std::size_t>(y * size + x)] =
                dx * dx + dy * dy <= radius * radius ? 0xFFE0C0 : 0;
        }
    }
    return lens::SpriteBitmap(size, size, pixels);
}

std::int64_t BrightPixels(const lens::SpriteBitmap& sprite)
{
    std::int64_t n = 0;
    for (std::int32_t y = 0; y < sprite.Height(); ++y) {
        for (std::int32_t x = 0; x < sprite.Width(); ++x) {
            n += lens::IsBright(sprite.Pixel(x, y)) ? 1 : 0;
        }
    }
    return n;
}

void Compose(benchmark::State& bench, lens::SpriteBitmap body,
             lens::DisplayOptions options)
{
    lens::RunState state;
    state.LensBitmap = Disc(41, 8);
    state.BodyBitmap = std::move(body);
    state.MotionStep = 1;
    lens::DrawingSurface surface(707, 467);
    lens::RunSetUp(state, 707, 467);
    state.VerticalOffset = -50;
    const std::int64_t bright = BrightPixels(state.BodyBitmap);
    for (auto _ : bench) {
        // Keep the body passing behind the lens, where the images are densest.
        state.BodyPosition = 270 + static_cast<std::int32_t>(bench.iterations() % 100);
        lens::ComposeFrame(state, surface, options, 707, 467);
        benchmark::DoNotOptimize(surface.Bits());
    }
    bench.counters["bright_px"] = static_cast<double>(bright);
    bench.counters["per_bright_px"] = benchmark::Counter(
        static_cast<double>(bright), benchmark::Counter::kIsIterationInvariantRate |
                                         benchmark::Counter::kInvert);
}

void BM_ComposeDesignedScene(benchmark::State& bench)
{
    Compose(bench, Disc(100, 40), {.Lens = true, .Original = false, .Images = true, .Circle = false});
}
BENCHMARK(BM_ComposeDesignedScene)->Unit(benchmark::kMicrosecond);

void BM_ComposeLargeBrightBody(benchmark::State& bench)
{
    Compose(bench, lens::SpriteBitmap(1024, 1024, 0xFFFFFF),
            {.Lens = false, .Original = true, .Images = true, .Circle = false});
}
BENCHMARK(BM_ComposeLargeBrightBody)->Unit(benchmark::kMillisecond);

/// The floor for the large body: per pixel, the lens arithmetic and the six roundings, with
/// the results summed instead of written.
void BM_FloorArithmeticOnly(benchmark::State& bench)
{
    const Extended sweep = -50;
    const Extended vertical = -50;
    const Extended ringTerm = 10000;
    const Extended cx = 353;
    const Extended cy = 233;
    for (auto _ : bench) {
        std::int64_t sink = 0;
        for (std::int32_t i = 0; i < 1024; ++i) {
            for (std::int32_t j = 0; j < 1024; ++j) {
                const Extended x = i + sweep;
                const Extended y = j + vertical;
                sink += lens::Round(cx + x) + lens::Round(cy - y);
                const Extended d = x * x + y * y;
                if (!(d > 0)) {
                    continue;
                }
                const Extended outer = (std::sqrt(ringTerm / d + 1) + 1) / 2;
                const Extended inner = 1 - outer;
                sink += lens::Round(x * outer + cx) + lens::Round(cy - y * outer) +
                        lens::Round(x * inner + cx) + lens::Round(cy - y * inner);
            }
        }
        benchmark::DoNotOptimize(sink);
    }
    bench.counters["per_bright_px"] = benchmark::Counter(
        1024.0 * 1024.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloorArithmeticOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
