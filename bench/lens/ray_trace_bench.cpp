// Speed of the ray-traced view and of the light curve: one ray-traced frame (vectorised and
// threaded, beside the plain per-pixel loop), the analytic curve of a whole sweep, and the
// measurement of every frame of a sweep. The shipped body is read from assets/Body.bmp.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include "bitmap/bmp_loader.h"
#include "lens/frame.h"
#include "lens/light_curve.h"
#include "lens/ray_trace.h"

namespace {

using lens::ColorValue;
using lens::SpriteBitmap;

const SpriteBitmap* ShippedBody()
{
    static const std::optional<SpriteBitmap> body = []() -> std::optional<SpriteBitmap> {
        try {
            return bitmap::LoadBitmapFile(POINTLENS_ASSETS_DIR "/Body.bmp");
        } catch (const bitmap::LoadError&) {
            return std::nullopt;
        }
    }();
    return body ? &*body : nullptr;
}

/// The obvious loop: every pixel of the image, traced back to the body one at a time.
std::int64_t PlainRayTrace(const SpriteBitmap& body, const lens::RayTraceView& view,
                           lens::DrawingSurface& surface)
{
    const std::int32_t width = std::min(view.ImageWidth, surface.Width());
    const std::int32_t height = std::min(view.ImageHeight, surface.Height());
    std::int64_t lit = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            const double tx = static_cast<double>(x) - view.CenterX;
            const double ty = static_cast<double>(view.CenterY) - y;
            if (tx == 0 && ty == 0) {
                continue;
            }
            const double factor = 1 - view.RingRadius * view.RingRadius / (tx * tx + ty * ty);
            const double i = std::nearbyint(tx * factor - view.SweepOffset);
            const double j = std::nearbyint(ty * factor - view.VerticalOffset);
            if (i >= 0 && i < body.Width() && j >= 0 && j < body.Height()) {
                const ColorValue color =
                    body.Pixel(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
                if (lens::IsBright(color)) {
                    surface.SetPixel(x, y, color);
                    ++lit;
                }
            }
        }
    }
    return lit;
}

enum class Method { Vectorised, Plain };

/// Traces frames of a surface of the given size with the body passing right behind the lens,
/// where its images are largest. `fullFrame` uses a bright body as large as the image instead of
/// the shipped one, so that every pixel of the frame can see it.
void TraceFrames(benchmark::State& bench, std::int32_t width, std::int32_t height, bool fullFrame,
                 Method method)
{
    const SpriteBitmap* shipped = ShippedBody();
    if (!fullFrame && shipped == nullptr) {
        bench.SkipWithError("assets/Body.bmp not readable");
        return;
    }
    const SpriteBitmap large(width, height, 0xFFFFFF);
    const SpriteBitmap& body = fullFrame ? large : *shipped;
    lens::DrawingSurface surface(width, height);
    lens::RayTraceView view{width / 2, height / 2, 50, 0, -body.Height() / 2.0, width, height};
    std::int64_t lit = 0;
    for (auto _ : bench) {
        const auto step = static_cast<double>(bench.iterations() % 40);
        view.SweepOffset = -body.Width() / 2.0 - 20 + step;
        lit = method == Method::Vectorised ? lens::DrawRayTracedImages(body, view, surface)
                                           : PlainRayTrace(body, view, surface);
        benchmark::DoNotOptimize(surface.Bits());
    }
    bench.counters["lit_px"] = static_cast<double>(lit);
}

void BM_RayTrace(benchmark::State& bench)
{
    TraceFrames(bench, static_cast<std::int32_t>(bench.range(0)),
                static_cast<std::int32_t>(bench.range(1)), bench.range(2) != 0, Method::Vectorised);
}
void BM_RayTracePlainLoop(benchmark::State& bench)
{
    TraceFrames(bench, static_cast<std::int32_t>(bench.range(0)),
                static_cast<std::int32_t>(bench.range(1)), bench.range(2) != 0, Method::Plain);
}
// Arguments: width, height, and 1 for a bright body filling the frame.
BENCHMARK(BM_RayTrace)
    ->ArgNames({"w", "h", "full"})
    ->Args({707, 467, 0})
    ->Args({1920, 1080, 0})
    ->Args({707, 467, 1})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayTracePlainLoop)
    ->ArgNames({"w", "h", "full"})
    ->Args({707, 467, 0})
    ->Args({1920, 1080, 0})
    ->Args({707, 467, 1})
    ->Args({1920, 1080, 1})
    ->Unit(benchmark::kMicrosecond);

/// The analytic curve of a whole sweep of the shipped body in the designed image, with the body
/// centred on the lens axis; the app redoes it on every move of the scroll bar.
void BM_AnalyticCurveOfASweep(benchmark::State& bench)
{
    const SpriteBitmap* body = ShippedBody();
    if (body == nullptr) {
        bench.SkipWithError("assets/Body.bmp not readable");
        return;
    }
    const std::vector<std::int32_t> order = lens::SweepOrder(707, body->Width());
    for (auto _ : bench) {
        benchmark::DoNotOptimize(lens::AnalyticCurve(*body, order, -50, 50));
    }
    bench.counters["positions"] = static_cast<double>(order.size());
}
BENCHMARK(BM_AnalyticCurveOfASweep)->Unit(benchmark::kMillisecond);

/// The numbers of one frame on their own, as a window that follows a run measures each frame.
void BM_MeasureFrame(benchmark::State& bench)
{
    const SpriteBitmap* body = ShippedBody();
    if (body == nullptr) {
        bench.SkipWithError("assets/Body.bmp not readable");
        return;
    }
    const lens::LightCurveGeometry geometry = lens::GeometryForImage(707, 467, -50);
    for (auto _ : bench) {
        const auto position = 220 + static_cast<std::int32_t>(bench.iterations() % 100);
        benchmark::DoNotOptimize(lens::MeasureFrame(*body, geometry, position));
    }
}
BENCHMARK(BM_MeasureFrame)->Unit(benchmark::kMicrosecond);

/// All five numbers for every frame of a sweep: at the run start's offset (body above the lens)
/// and with the body centred on the axis, where the images are largest.
void BM_MeasureSweep(benchmark::State& bench)
{
    const SpriteBitmap* body = ShippedBody();
    if (body == nullptr) {
        bench.SkipWithError("assets/Body.bmp not readable");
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
