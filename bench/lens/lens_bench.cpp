// Frame composition speed: the designed scene, a large all-bright body on one thread and on two,
// a photograph-like body, and the floor of the extended-precision arithmetic alone, which the
// double-precision mapping is measured against, also side by side with the large body. The
// counters show how often the mapping had to recompute a pixel in extended precision.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "bitmap/bmp_loader.h"
#include "lens/core/fast_mapping.h"
#include "lens/core/frame.h"
#include "lens/core/scroll_offset.h"
#include "shipped_body.h"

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

/// A photograph-like body: smooth light and shade with fine grain, bright where it is lightest,
/// in many colours; `brightShare` of its pixels are bright.
lens::SpriteBitmap Photograph(std::int32_t size, double brightShare)
{
    std::vector<double> light(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    std::uint32_t grain = 12345;
    for (std::int32_t y = 0; y < size; ++y) {
        for (std::int32_t x = 0; x < size; ++x) {
            grain = grain * 1664525U + 1013904223U;
            light[static_cast<std::size_t>(y * size + x)] =
                std::sin(x * 0.013) * std::cos(y * 0.021) + 0.5 * std::sin((x + 2 * y) * 0.047) +
                0.2 * static_cast<double>(grain >> 8) / 16777216.0;
        }
    }
    std::vector<double> sorted = light;
    const auto cut =
        static_cast<std::size_t>(static_cast<double>(sorted.size()) * (1 - brightShare));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(cut),
                     sorted.end());
    const double threshold = sorted[cut];
    std::vector<ColorValue> pixels(light.size());
    for (std::size_t k = 0; k < light.size(); ++k) {
        const auto shade =
            static_cast<ColorValue>(static_cast<std::uint32_t>(k) * 2654435761U >> 24);
        pixels[k] =
            light[k] >= threshold ? 0xC00000 | shade << 8 | (shade ^ 0x5A) : 0x400000 | shade;
    }
    return lens::SpriteBitmap(size, size, pixels);
}

/// Counts the share of mapped pixels recomputed in extended precision since the last reset.
void CountRecomputed(benchmark::State& bench)
{
    const lens::MappingStats stats = lens::ReadMappingStats();
    bench.counters["recomputed_ppm"] =
        stats.Mapped > 0 ? 1e6 * static_cast<double>(stats.Recomputed) / stats.Mapped : 0;
}

void Compose(benchmark::State& bench, lens::SpriteBitmap body, lens::DisplayOptions options,
             int threads = 2)
{
    lens::RunState state;
    state.LensBitmap = Disc(41, 8);
    state.BodyBitmap = std::move(body);
    state.MotionStep = 1;
    lens::DrawingSurface surface(707, 467);
    lens::RunSetUp(state, 707, 467);
    state.VerticalOffset = -50;
    const std::int64_t bright = BrightPixels(state.BodyBitmap);
    lens::SetMappingThreads(threads);
    lens::ResetMappingStats();
    for (auto _ : bench) {
        // Keep the body passing behind the lens, where the images are densest.
        state.BodyPosition = 270 + static_cast<std::int32_t>(bench.iterations() % 100);
        lens::ComposeFrame(state, surface, options, 707, 467);
        benchmark::DoNotOptimize(surface.Bits());
    }
    lens::SetMappingThreads(2);
    CountRecomputed(bench);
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

/// The large body on one thread (argument 1) and on two (argument 2).
void BM_ComposeLargeBrightBody(benchmark::State& bench)
{
    Compose(bench, lens::SpriteBitmap(1024, 1024, 0xFFFFFF),
            {.Lens = false, .Original = true, .Images = true, .Circle = false},
            static_cast<int>(bench.range(0)));
}
BENCHMARK(BM_ComposeLargeBrightBody)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

/// A 2000 x 2000 photograph with a third of its pixels bright; 60 frames a second is 16.7 ms.
void BM_ComposePhotograph(benchmark::State& bench)
{
    Compose(bench, Photograph(2000, 1.0 / 3), {.Lens = true, .Original = true, .Images = true});
    bench.counters["frames_per_s"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ComposePhotograph)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The shipped body over a whole sweep, at the height a first run gives it: how often its pixels
/// need extended precision.
void BM_ComposeShippedBodySweep(benchmark::State& bench)
{
    const lens::SpriteBitmap* body = bench_support::ShippedBodyOrSkip(bench);
    if (body == nullptr) {
        return;
    }
    lens::RunState state;
    state.BodyBitmap = *body;
    state.MotionStep = 1;
    lens::DrawingSurface surface(707, 467);
    lens::RunSetUp(state, 707, 467);
    lens::ApplyScrollPosition(state, 29);
    lens::ResetMappingStats();
    const lens::DisplayOptions options{.Lens = false, .Original = true, .Images = true};
    for (auto _ : bench) {
        lens::ComposeFrame(state, surface, options, 707, 467);
        benchmark::DoNotOptimize(surface.Bits());
    }
    CountRecomputed(bench);
}
BENCHMARK(BM_ComposeShippedBodySweep)->Unit(benchmark::kMicrosecond);

/// The floor for the large body: per pixel, the lens arithmetic and the six roundings, with
/// the results summed instead of written.
/// Always inlined, as the loop it was first written as, so that no pass is hoisted whole out of a
/// benchmark's loop.
[[gnu::always_inline]] inline std::int64_t FloorPass()
{
    const Extended sweep = -50;
    const Extended vertical = -50;
    const Extended ringTerm = 10000;
    const Extended cx = 353;
    const Extended cy = 233;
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
    return sink;
}

void BM_FloorArithmeticOnly(benchmark::State& bench)
{
    for (auto _ : bench) {
        benchmark::DoNotOptimize(FloorPass());
    }
    bench.counters["per_bright_px"] =
        benchmark::Counter(1024.0 * 1024.0, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_FloorArithmeticOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

/// Seconds of wall-clock time and of this thread's processor time.
struct Clocks {
    double wall = 0;
    double thread = 0;
    static Clocks Now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                    .count(),
                static_cast<double>(cpu.tv_sec) + 1e-9 * static_cast<double>(cpu.tv_nsec)};
    }
};

/// The large body's composition and the floor side by side, one after the other in every
/// iteration, so that both see the same machine: `ratio` is the composition's wall-clock time
/// over the floor's, `thread_ratio` the same in the calling thread's processor time (with two
/// threads, the drawing thread's share only). Argument: threads.
void BM_LargeBodyOverFloor(benchmark::State& bench)
{
    lens::RunState state;
    state.BodyBitmap = lens::SpriteBitmap(1024, 1024, 0xFFFFFF);
    state.MotionStep = 1;
    lens::DrawingSurface surface(707, 467);
    lens::RunSetUp(state, 707, 467);
    state.VerticalOffset = -50;
    lens::SetMappingThreads(static_cast<int>(bench.range(0)));
    const lens::DisplayOptions options{.Original = true, .Images = true};
    Clocks compose;
    Clocks floor;
    for (auto _ : bench) {
        state.BodyPosition = 270 + static_cast<std::int32_t>(bench.iterations() % 100);
        const Clocks start = Clocks::Now();
        lens::ComposeFrame(state, surface, options, 707, 467);
        benchmark::DoNotOptimize(surface.Bits());
        const Clocks middle = Clocks::Now();
        benchmark::DoNotOptimize(FloorPass());
        const Clocks end = Clocks::Now();
        compose.wall += middle.wall - start.wall;
        compose.thread += middle.thread - start.thread;
        floor.wall += end.wall - middle.wall;
        floor.thread += end.thread - middle.thread;
    }
    lens::SetMappingThreads(2);
    bench.counters["ratio"] = compose.wall / floor.wall;
    bench.counters["thread_ratio"] = compose.thread / floor.thread;
}
BENCHMARK(BM_LargeBodyOverFloor)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
