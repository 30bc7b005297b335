// The longest stall between two frames of a running sweep while the Event page's fits run, and
// while a binary lens's parameter is edited at every frame: the
// real loop in the designed window with the example event open, fits of it started one after
// another from the data alone, the gaps between frames timed on the steady clock. The same
// number of frames before the first fit gives the gap without one. Beside each longest gap, the
// time the loop's thread ran in it and the time it waited, ready to run, for a core (from
// Linux's /proc/thread-self/schedstat): a gap much longer than its running time was spent
// waiting for a core, which a machine busy with other programs makes. Run it with
// QT_QPA_PLATFORM=offscreen or on an X display.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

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

/// How long the calling thread has run and waited for a core, in seconds; NaN where the system
/// does not say.
struct ThreadTimes {
    double running = std::numeric_limits<double>::quiet_NaN();
    double waiting = std::numeric_limits<double>::quiet_NaN();
};

ThreadTimes ThreadTimesNow()
{
    ThreadTimes times;
    if (std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long running = 0;
        unsigned long long waiting = 0;
        if (std::fscanf(file, "%llu %llu", &running, &waiting) == 2) {
            times = {static_cast<double>(running) * 1e-9, static_cast<double>(waiting) * 1e-9};
        }
        std::fclose(file);
    }
    return times;
}

/// The longest gap between frames, and how long the loop's thread ran and waited in it.
struct Longest {
    double gap = 0;
    ThreadTimes in;
    void Take(double newGap, const ThreadTimes& from, const ThreadTimes& to)
    {
        if (newGap > gap) {
            gap = newGap;
            in = {to.running - from.running, to.waiting - from.waiting};
        }
    }
    void Report(benchmark::State& state, const char* name) const
    {
        const std::string prefix(name);
        state.counters[prefix + "_ms"] = gap * 1000;
        state.counters[prefix + "_running_ms"] = in.running * 1000;
        state.counters[prefix + "_waiting_for_a_core_ms"] = in.waiting * 1000;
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
        ThreadTimes lastTimes;
        QObject::connect(&session, &EventSession::FitEnded, form.get(), [&] {
            ++fits;
            session.Reset();  // from the data alone again
            session.Fit();
        });
        QObject::connect(form.get(), &TMainForm::FrameComposed, form.get(), [&] {
            const Clock::time_point now = Clock::now();
            const ThreadTimes times = ThreadTimesNow();
            const int frame = frames++;
            if (frame == 1) {
                events.OpenExampleEvent();
            } else if (frame > FramesEach / 4) {  // the new window settled
                const double gap = std::chrono::duration<double>(now - last).count();
                (frame <= FramesEach ? without : during).Take(gap, lastTimes, times);
            }
            if (frame == FramesEach) {
                session.Fit();
            } else if (frame == 2 * FramesEach) {
                session.CancelFit();
                QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
            }
            last = now;
            lastTimes = times;
        });
        RunGo(*form);
        state.SetIterationTime(during.gap);
    }
    without.Report(state, "longest_gap_without_fit");
    during.Report(state, "longest_gap_during_fits");
    state.counters["fits"] = fits;
}
BENCHMARK(BM_FrameStallDuringFits)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

/// The same with OGLE-2003-BLG-235 open as a binary lens and its angle edited at every frame,
/// as a held arrow key in the field would: each edit asks for the binary's χ² and its curve.
void BM_FrameStallDuringBinaryEdits(benchmark::State& state)
{
    Longest without;
    Longest during;
    int views = 0;
    for (auto _ : state) {
        auto form = ShownForm();
        EventActions& events = form->Events();
        EventSession& session = events.Session();
        int frames = 0;
        Clock::time_point last;
        ThreadTimes lastTimes;
        QObject::connect(&session, &EventSession::ViewChanged, form.get(), [&] { ++views; });
        QObject::connect(form.get(), &TMainForm::FrameComposed, form.get(), [&] {
            const Clock::time_point now = Clock::now();
            const ThreadTimes times = ThreadTimesNow();
            const int frame = frames++;
            if (frame == 1) {
                events.OpenPlanetExampleEvent();
                session.SetModel({lens::events::EventLens::Binary, true});
            } else if (frame > FramesEach / 4) {
                const double gap = std::chrono::duration<double>(now - last).count();
                (frame <= FramesEach ? without : during).Take(gap, lastTimes, times);
            }
            if (frame > FramesEach && frame < 2 * FramesEach) {
                session.SetParameter(lens::events::ParameterKey::Alpha, 40 + 0.02 * frame);
            } else if (frame == 2 * FramesEach) {
                QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
            }
            last = now;
            lastTimes = times;
        });
        RunGo(*form);
        state.SetIterationTime(during.gap);
    }
    without.Report(state, "longest_gap_without_edits");
    during.Report(state, "longest_gap_during_edits");
    state.counters["views"] = views;
}
BENCHMARK(BM_FrameStallDuringBinaryEdits)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    return bench_support::RunBenchmarks(argc, argv);
}
