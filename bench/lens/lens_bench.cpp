// Frame composition speed: the designed scene, a large all-bright body on one thread and on two,
// a photograph-like body, and the floor of the extended-precision arithmetic alone, which the
// double-precision mapping is measured against. After the table, the ratios to that floor and
// how often the mapping had to recompute a pixel in extended precision.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "bitmap/bmp_loader.h"
#include "lens/fast_mapping.h"
#include "lens/frame.h"
#include "lens/scroll_offset.h"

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

/// The shipped body, or an empty sprite when it cannot be read.
lens::SpriteBitmap ShippedBody()
{
    try {
        return bitmap::LoadBitmapFile(POINTLENS_ASSETS_DIR "/Body.bmp");
    } catch (const std::exception&) {
        return {};
    }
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
    lens::RunState state;
    state.BodyBitmap = ShippedBody();
    if (state.BodyBitmap.Empty()) {
        bench.SkipWithError("assets/Body.bmp not readable");
        return;
    }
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
BENCHMARK(BM_FloorArithmeticOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The console table, then each large-body composition's time as a share of the floor's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (!run.error_occurred) {
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto floor = times_.find("BM_FloorArithmeticOnly/real_time");
        if (floor == times_.end()) {
            return;
        }
        for (const auto& [name, time] : times_) {
            if (name.rfind("BM_ComposeLargeBrightBody", 0) == 0) {
                std::printf("%s / floor = %.3f\n", name.c_str(), time / floor->second);
            }
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
