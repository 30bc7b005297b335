// The longest stall between two frames of a running sweep while the Event page's fits run: the
// real loop in the designed window with the example event open, fits of it started one after
// another from the data alone, the gaps between frames timed on the steady clock. The same
// number of frames before the first fit gives the gap without one. Beside each longest gap, the
// processor time the loop's thread had in it: a gap much longer than its processor time was
// spent waiting for a core, which a machine busy with other programs makes. Run it with
// QT_QPA_PLATFORM=offscreen or on an X display.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>

#include "bench_support.h"
#include "event_actions.h"
#include "event_session.h"

namespace {

using bench_support::Clock;
using bench_support::RunGo;
using bench_support::ShownForm;

/// Fits run back to back for this many frames, after as many frames without one (of which the
/// first quarter, while the light-curve window opens and fills in, is not timed).
constexpr int FramesEach = 240;

/// The processor time of the calling thread, in seconds.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// The longest gap between frames and the thread's processor time in it.
struct Longest {
    double gap = 0;
    double busy = 0;
    void Take(double newGap, double newBusy)
    {
        if (newGap > gap) {
            gap = newGap;
            busy = newBusy;
        }
    }
};

void BM_FrameStallDuringFits(benchmark::State& state)
{
    Longest without;
    Longest during;
    int fits = 0;
    for (auto _ : state) {
        auto form = ShownForm();
        EventActions& events = form->Events();
        EventSession& session = events.Session();
        int frames = 0;
        Clock::time_point last;
        double lastBusy = 0;
        QObject::connect(&session, &EventSession::FitEnded, form.get(), [&] {
            ++fits;
            session.Reset();  // from the data alone again
            session.Fit();
        });
        QObject::connect(form.get(), &TMainForm::FrameComposed, form.get(), [&] {
            const Clock::time_point now = Clock::now();
            const double busy = ThreadSeconds();
            const int frame = frames++;
            if (frame == 1) {
                events.OpenExampleEvent();
            } else if (frame > FramesEach / 4) {  // the new window settled
                const double gap = std::chrono::duration<double>(now - last).count();
                (frame <= FramesEach ? without : during).Take(gap, busy - lastBusy);
            }
            if (frame == FramesEach) {
                session.Fit();
            } else if (frame == 2 * FramesEach) {
                session.CancelFit();
                QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
            }
            last = now;
            lastBusy = busy;
        });
        RunGo(*form);
        state.SetIterationTime(during.gap);
    }
    state.counters["longest_gap_without_fit_ms"] = without.gap * 1000;
    state.counters["its_cpu_without_fit_ms"] = without.busy * 1000;
    state.counters["longest_gap_during_fits_ms"] = during.gap * 1000;
    state.counters["its_cpu_during_fits_ms"] = during.busy * 1000;
    state.counters["fits"] = fits;
}
BENCHMARK(BM_FrameStallDuringFits)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    return bench_support::RunBenchmarks(argc, argv);
}
