// The frame rate a chosen pace keeps on the screen: the real loop in the designed window with the
// shipped pictures, run for a few seconds at each pace. Reports the frames per second painted,
// measured on the steady clock, how far that is from the pace asked for, and the longest and
// shortest time between two frames. Run it with QT_QPA_PLATFORM=offscreen or on an X display
// (tools/virtual-display).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_support.h"

namespace {

using bench_support::Clock;
using bench_support::PaintWatch;
using bench_support::RunGo;
using bench_support::ShownForm;

/// One run at `framesPerSecond` (0: the designed pace) for `seconds`, timed from its first frame.
void BM_PacedRun(benchmark::State& state)
{
    const int framesPerSecond = static_cast<int>(state.range(0));
    const auto length = std::chrono::seconds(state.range(1));
    std::vector<Clock::time_point> shown;
    for (auto _ : state) {
        auto form = ShownForm();
        form->Pace().SetFramesPerSecond(framesPerSecond);
        shown.clear();
        // A frame is on the screen when the image paints it, after the pass's sleep; the
        // paints of the black window before Go are not counted.
        bool going = false;
        QObject::connect(form.get(), &TMainForm::FrameComposed, form.get(), [&] { going = true; });
        PaintWatch watch([&] {
            if (!going) {
                return;
            }
            shown.push_back(Clock::now());
            if (shown.back() - shown.front() >= length && shown.size() > 1) {
                QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
            }
        });
        form->Image->installEventFilter(&watch);
        RunGo(*form);
        state.SetIterationTime(std::chrono::duration<double>(shown.back() - shown.front()).count());
    }
    const double seconds = std::chrono::duration<double>(shown.back() - shown.front()).count();
    const double measured = double(shown.size() - 1) / seconds;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < shown.size(); ++i) {
        gaps.push_back(std::chrono::duration<double, std::milli>(shown[i] - shown[i - 1]).count());
    }
    state.counters["frames_per_s"] = measured;
    if (framesPerSecond > 0) {
        state.counters["off_by_percent"] = (measured / framesPerSecond - 1.0) * 100.0;
    }
    state.counters["longest_gap_ms"] = *std::max_element(gaps.begin(), gaps.end());
    state.counters["shortest_gap_ms"] = *std::min_element(gaps.begin(), gaps.end());
}
BENCHMARK(BM_PacedRun)
    ->ArgNames({"fps", "s"})
    ->Args({10, 4})
    ->Args({60, 4})
    ->Args({240, 3})
    ->Args({0, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    return bench_support::RunBenchmarks(argc, argv);
}
