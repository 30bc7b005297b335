// Speed of the ray-traced view and of the light curve: one ray-traced frame (vectorised and
// threaded, beside the plain per-pixel loop, and through each lens model), the analytic curve of
// a whole sweep, the measurement of one frame (afresh and with a reused measurer) and of every
// frame of a sweep. The shipped body is read from assets/Body.bmp.
#include <benchmark/benchmark.h>

#include <vector>

#include "bitmap/bmp_loader.h"
#include "lens/analysis/frame_measurer.h"
#include "lens/analysis/light_curve.h"
#include "lens/analysis/ray_trace.h"
#include "lens/core/frame.h"
#include "ray_trace_reference.h"
#include "shipped_body.h"

namespace {

using lens::SpriteBitmap;

using bench_support::ShippedBodyOrSkip;

enum class Method { Vectorised, Plain };

/// Traces frames of a surface of the size given by the first two arguments with the body passing
/// right behind the lens, where its images are largest. A third argument of 1 uses a bright body
/// as large as the image instead of the shipped one, so that every pixel of the frame can see it.
void TraceFrames(benchmark::State& bench, Method method)
{
    const auto width = static_cast<std::int32_t>(bench.range(0));
    const auto height = static_cast<std::int32_t>(bench.range(1));
    const bool fullFrame = bench.range(2) != 0;
    const SpriteBitmap* shipped = fullFrame ? nullptr : ShippedBodyOrSkip(bench);
    if (!fullFrame && shipped == nullptr) {
        return;
    }
    const SpriteBitmap large(width, height, 0xFFFFFF);
    const SpriteBitmap& body = fullFrame ? large : *shipped;
    lens::DrawingSurface surface(width, height);
    lens::RayTraceView view{
        width / 2, height / 2, lens::PointMass{50}, 0, -body.Height() / 2.0, width, height};
    std::int64_t lit = 0;
    for (auto _ : bench) {
        const auto step = static_cast<double>(bench.iterations() % 40);
        view.SweepOffset = -body.Width() / 2.0 - 20 + step;
        lit = method == Method::Vectorised ? lens::DrawRayTracedImages(body, view, surface)
                                           : test_support::PlainRayTrace(body, view, surface);
        benchmark::DoNotOptimize(surface.Bits());
    }
    bench.counters["lit_px"] = static_cast<double>(lit);
}

void BM_RayTrace(benchmark::State& bench) { TraceFrames(bench, Method::Vectorised); }
void BM_RayTracePlainLoop(benchmark::State& bench) { TraceFrames(bench, Method::Plain); }

/// Width, height, and 1 for a bright body filling the frame.
void FrameSizes(benchmark::internal::Benchmark* bench)
{
    bench->ArgNames({"w", "h", "full"})
        ->Args({707, 467, 0})
        ->Args({1920, 1080, 0})
        ->Args({707, 467, 1})
        ->Args({1920, 1080, 1})
        ->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_RayTrace)->Apply(FrameSizes);
BENCHMARK(BM_RayTracePlainLoop)->Apply(FrameSizes);

/// One ray-traced frame of the designed image per lens model: 0 the point mass, 1 the
/// isothermal sphere, 2 an equal-mass binary. The body is the shipped one behind the lens, or
/// with a second argument of 1 a bright body filling the frame, so that every pixel sees it.
void BM_RayTraceOfEachModel(benchmark::State& bench)
{
    const bool fullFrame = bench.range(1) != 0;
    const SpriteBitmap* shipped = fullFrame ? nullptr : ShippedBodyOrSkip(bench);
    if (!fullFrame && shipped == nullptr) {
        return;
    }
    const SpriteBitmap large(707, 467, 0xFFFFFF);
    const SpriteBitmap& body = fullFrame ? large : *shipped;
    const lens::LensModel models[] = {lens::PointMass{50}, lens::IsothermalSphere{50},
                                      lens::BinaryLens{50, 1, 1, 30}};
    lens::DrawingSurface surface(707, 467);
    const double sweep = fullFrame ? -353 : -50;
    const double vertical = fullFrame ? -233 : -50;
    const lens::RayTraceView view{353, 233, models[bench.range(0)], sweep, vertical, 707, 467};
    std::int64_t lit = 0;
    for (auto _ : bench) {
        lit = lens::DrawRayTracedImages(body, view, surface);
        benchmark::DoNotOptimize(surface.Bits());
    }
    bench.counters["lit_px"] = static_cast<double>(lit);
}
BENCHMARK(BM_RayTraceOfEachModel)
    ->ArgNames({"model", "full"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

/// The analytic curve of a whole sweep of the shipped body in the designed image, with the body
/// centred on the lens axis; the app redoes it on every move of the scroll bar.
void BM_AnalyticCurveOfASweep(benchmark::State& bench)
{
    const SpriteBitmap* body = ShippedBodyOrSkip(bench);
    if (body == nullptr) {
        return;
    }
    const std::vector<std::int32_t> order = lens::SweepOrder(707, body->Width());
    for (auto _ : bench) {
        benchmark::DoNotOptimize(lens::AnalyticCurve(*body, order, -50, 50));
    }
    bench.counters["positions"] = static_cast<double>(order.size());
}
BENCHMARK(BM_AnalyticCurveOfASweep)->Unit(benchmark::kMillisecond);

/// The numbers of one frame on their own, each measured afresh: a surface made and cleared and
/// the body copied for every position, as the light-curve window measured before it kept one
/// measurer.
void BM_MeasureFrame(benchmark::State& bench)
{
    const SpriteBitmap* body = ShippedBodyOrSkip(bench);
    if (body == nullptr) {
        return;
    }
    const lens::LightCurveGeometry geometry = lens::GeometryForImage(707, 467, -50);
    for (auto _ : bench) {
        const auto position = 220 + static_cast<std::int32_t>(bench.iterations() % 100);
        benchmark::DoNotOptimize(lens::MeasureFrame(*body, geometry, position));
    }
}
BENCHMARK(BM_MeasureFrame)->Unit(benchmark::kMicrosecond);

/// The same numbers but the analytic one, from one measurer reused position after position, as
/// the light-curve window measures: it takes seven positions a helping, so a whole sweep of 808
/// fills in within 116 frames, under two seconds at 60 frames a second, if seven cost well
/// under a frame's time.
void BM_FrameMeasurer(benchmark::State& bench)
{
    const SpriteBitmap* body = ShippedBodyOrSkip(bench);
    if (body == nullptr) {
        return;
    }
    lens::FrameMeasurer measurer(*body, lens::GeometryForImage(707, 467, -50));
    for (auto _ : bench) {
        const auto position = 220 + static_cast<std::int32_t>(bench.iterations() % 100);
        benchmark::DoNotOptimize(measurer.Measure(position));
    }
}
BENCHMARK(BM_FrameMeasurer)->Unit(benchmark::kMicrosecond);

/// All five numbers for every frame of a sweep: at the run start's offset (body above the lens)
/// and with the body centred on the axis, where the images are largest.
void BM_MeasureSweep(benchmark::State& bench)
{
    const SpriteBitmap* body = ShippedBodyOrSkip(bench);
    if (body == nullptr) {
        return;
    }
    const lens::Extended offset = bench.range(0) == 0 ? 21.0L / 50 * 233 - 50 : -50.0L;
    const lens::LightCurveGeometry geometry = lens::GeometryForImage(707, 467, offset);
    for (auto _ : bench) {
        benchmark::DoNotOptimize(lens::MeasureSweep(*body, geometry));
    }
}
BENCHMARK(BM_MeasureSweep)->ArgName("centred")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
