// How soon the window's magnification map follows a change of the lens: the real loop in the
// designed window with the map on, the lens replaced at a frame, timed on the steady clock until
// the new map is ready and again until a frame has drawn it. K = 10. Run it with
// QT_QPA_PLATFORM=offscreen or on an X display.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_support.h"
#include "map_view.h"
#include "lens_session.h"

namespace {

using bench_support::Clock;
using bench_support::RunGo;
using bench_support::ShownForm;

/// The lenses the benchmark changes to, one per argument.
lens::LensModel ChangedLens(int which)
{
    switch (which) {
    case 0:
        return lens::PointMass{60};
    case 1:
        return lens::BinaryLens{50, 0.001, 1.2, 0};
    default:
        return lens::BinaryLens{50, 1, 1, 30};
    }
}

void BM_WindowMapAfterChange(benchmark::State& state)
{
    double readySeconds = 0;
    double drawnSeconds = 0;
    for (auto _ : state) {
        auto form = ShownForm();
        auto* map = form->findChild<MapView*>();
        LensSession* session = &form->Session();
        map->SetShown(true);
        int frames = 0;
        bool firstReady = false;
        bool changed = false;
        bool ready = false;
        Clock::time_point change;
        QObject::connect(map, &MapView::MapReady, form.get(), [&] {
            if (!changed) {
                firstReady = true;
                return;
            }
            ready = true;
            readySeconds = std::chrono::duration<double>(Clock::now() - change).count();
        });
        QObject::connect(form.get(), &TMainForm::FrameComposed, form.get(), [&] {
            ++frames;
            if (firstReady && !changed) {
                changed = true;
                change = Clock::now();
                session->SetModel(ChangedLens(static_cast<int>(state.range(0))));
            } else if (ready && drawnSeconds == 0) {
                drawnSeconds = std::chrono::duration<double>(Clock::now() - change).count();
                QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
            }
        });
        RunGo(*form);
        state.SetIterationTime(drawnSeconds);
        drawnSeconds = 0;
    }
    state.counters["ready_ms"] = readySeconds * 1000;
}
BENCHMARK(BM_WindowMapAfterChange)
    ->ArgName("lens")  // 0: point mass of R 60, 1: planet, 2: equal binary
    ->DenseRange(0, 2)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    return bench_support::RunBenchmarks(argc, argv);
}
