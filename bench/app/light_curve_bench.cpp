// The longest stall between two frames of the real loop while the lens changes with the
// light-curve window open: the designed window with the shipped pictures and the planet as the
// lens, the light-curve window open, ] (Heavier Lens) pressed ten times, one every 20 frames once
// the first curves are complete; and the same with the window closed, for comparison. Run it with QT_QPA_PLATFORM=offscreen or on an X display.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QKeySequence>

#include <algorithm>
#include <chrono>

#include "bench_support.h"
#include "lens_session.h"
#include "light_curve_window.h"
#include "physics_views.h"

namespace {

using bench_support::Clock;
using bench_support::RunGo;
using bench_support::ShownForm;

/// The window's action that `key` triggers.
QAction* ActionFor(TMainForm& form, const QKeySequence& key)
{
    for (QAction* action : form.findChildren<QAction*>()) {
        if (action->shortcuts().contains(key)) {
            return action;
        }
    }
    return nullptr;
}

void BM_LensChangeStall(benchmark::State& state)
{
    constexpr int Presses = 10;
    constexpr int FramesApart = 20;
    double longest = 0;
    double longestBetweenPresses = 0;
    for (auto _ : state) {
        auto form = ShownForm();
        form->Session().SetModel(lens::BinaryLens{50, 0.001, 1.2, 0});
        auto* views = form->findChild<PhysicsViews*>();
        const bool open = state.range(0) != 0;
        if (open) {
            views->LightCurve->trigger();
        }
        QAction* heavier = ActionFor(*form, QKeySequence(Qt::Key_BracketRight));
        if (heavier == nullptr) {
            state.SkipWithError("no action for ]");
            return;
        }
        int pressed = 0;
        int sincePress = 0;
        bool started = false;
        Clock::time_point last;
        double stall = 0;
        QObject::connect(&form->Session(), &LensSession::FrameComposed, form.get(), [&] {
            const Clock::time_point now = Clock::now();
            if (pressed > 0) {
                stall = std::max(stall, std::chrono::duration<double>(now - last).count());
            }
            last = now;
            if (!started) {
                // Press only once the first curves are complete, so each press changes a
                // light curve that is on show.
                started = !open || views->CurveWindow()->Complete();
                return;
            }
            if (++sincePress < FramesApart) {
                return;
            }
            sincePress = 0;
            if (pressed == Presses) {
                QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
                return;
            }
            ++pressed;
            heavier->trigger();
        });
        const Clock::time_point begin = Clock::now();
        RunGo(*form);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
        longest = std::max(longest, stall);
        longestBetweenPresses = stall;
    }
    state.counters["longest_stall_ms"] = longest * 1000;
    state.counters["last_run_stall_ms"] = longestBetweenPresses * 1000;
}
BENCHMARK(BM_LensChangeStall)
    ->ArgName("curve_window")  // 0: closed, for the stall the lens change has without it; 1: open
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    return bench_support::RunBenchmarks(argc, argv);
}
