// Figures for the animation loop in the designed window with the shipped pictures: the parts of
// a frame, whole runs of the real loop (frames per second and the time a frame spends outside
// its 1 ms sleep), the time from process start to the first painted window, and the CPU the
// program uses while it waits for Go. Run it with QT_QPA_PLATFORM=offscreen or on an X display.

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench_support.h"
#include "lens/core/frame.h"

namespace {

using bench_support::Clock;
using bench_support::PaintWatch;
using bench_support::RunGo;
using bench_support::ShownForm;

/// Sets up a run as Go does, without starting the loop.
void SetUpRun(TMainForm& form)
{
    lens::RunSetUp(RunState, form.Image->width(), form.Image->height());
}

lens::DisplayOptions DesignedOptions() { return {true, false, true, false}; }

void BM_ComposeFrame(benchmark::State& state)
{
    auto form = ShownForm();
    SetUpRun(*form);
    lens::DrawingSurface& surface = form->Image->Canvas();
    for (auto _ : state) {
        lens::ComposeFrame(RunState, surface, DesignedOptions(), 707, 467);
        lens::ClearFrame(surface, 707, 467);  // keeps the surface as a frame finds it
    }
}
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

void BM_ClearFrame(benchmark::State& state)
{
    auto form = ShownForm();
    lens::DrawingSurface& surface = form->Image->Canvas();
    for (auto _ : state) {
        lens::ClearFrame(surface, 707, 467);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearFrame)->Unit(benchmark::kMicrosecond);

/// The loop's event processing with a frame waiting to be shown: the paint of the part of the
/// surface the frame covers, as the loop asks for it, and whatever else is pending.
void BM_ShowFrame(benchmark::State& state)
{
    auto form = ShownForm();
    SetUpRun(*form);
    lens::DrawingSurface& surface = form->Image->Canvas();
    lens::ComposeFrame(RunState, surface, DesignedOptions(), 707, 467);
    for (auto _ : state) {
        form->Image->PresentFrame(RunState, DesignedOptions());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMicrosecond);

/// How long a 1 ms sleep really takes here.
void BM_Sleep1ms(benchmark::State& state)
{
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
BENCHMARK(BM_Sleep1ms)->Unit(benchmark::kMicrosecond);

/// Whole runs of the real loop: Go, then `frames` frames, then the window is closed. Reports the
/// frame rate and the time a frame spends outside its sleep (frame period minus the measured
/// length of a 1 ms sleep).
void BM_RunLoop(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    Clock::duration sleepTotal{};
    constexpr int sleeps = 200;
    for (int i = 0; i < sleeps; ++i) {
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sleepTotal += Clock::now() - start;
    }
    const double sleepSeconds = std::chrono::duration<double>(sleepTotal).count() / sleeps;

    double runSeconds = 0;
    long long framesShown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = ShownForm();
        int painted = 0;
        QObject::connect(form.get(), &TMainForm::FrameComposed, form.get(), [&] {
            if (++painted == frames) {
                QMetaObject::invokeMethod(form.get(), &QWidget::close, Qt::QueuedConnection);
            }
        });
        state.ResumeTiming();
        const auto start = Clock::now();
        RunGo(*form);
        runSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        framesShown += painted;
    }
    const double period = runSeconds / double(framesShown);
    state.counters["frames_per_s"] = 1.0 / period;
    state.counters["frame_us"] = period * 1e6;
    state.counters["sleep_us"] = sleepSeconds * 1e6;
    state.counters["outside_sleep_us"] = (period - sleepSeconds) * 1e6;
}
BENCHMARK(BM_RunLoop)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond);

double MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

/// From the moment a new process is started to the first paint of its window: the process
/// runs this program's --first-paint mode, which starts up as pointlens does and reports when
/// its image has been painted.
void BM_StartToFirstPaint(benchmark::State& state)
{
    const QString self = QCoreApplication::applicationFilePath();
    double total = 0;
    for (auto _ : state) {
        QProcess child;
        child.setWorkingDirectory(QStringLiteral(POINTLENS_ASSETS_DIR));
        const double started = MonotonicSeconds();
        child.start(self, {QStringLiteral("--first-paint"), QString::number(started, 'f', 9)});
        child.waitForFinished(10000);
        const double seconds = child.readAllStandardOutput().trimmed().toDouble();
        if (seconds <= 0) {
            state.SkipWithError("the child reported no first paint");
            return;
        }
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["first_paint_ms"] = total / double(state.iterations()) * 1e3;
}
BENCHMARK(BM_StartToFirstPaint)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int FirstPaintChild(int argc, char* argv[], double started)
{
    QApplication application(argc, argv);
    QCoreApplication::processEvents();
    auto* form = new TMainForm;
    bool painted = false;
    PaintWatch watch([&painted, started] {
        if (painted) {
            return;
        }
        painted = true;
        // Reported after this paint has been handled.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [started] {
                std::printf("%.6f\n", MonotonicSeconds() - started);
                std::fflush(stdout);
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
    });
    form->Image->installEventFilter(&watch);
    form->show();
    const int status = QApplication::exec();
    delete form;
    return status;
}

long CpuTicks(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    // After the command name: state, then fields 4 to 13, then utime and stime.
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

/// The real program, started and left waiting for Go: the share of one CPU it uses meanwhile.
void BM_IdleCpuBeforeGo(benchmark::State& state)
{
    for (auto _ : state) {
        QProcess program;
        program.setWorkingDirectory(QStringLiteral(POINTLENS_ASSETS_DIR));
        program.start(QStringLiteral(POINTLENS_PROGRAM), {});
        if (!program.waitForStarted(5000)) {
            state.SkipWithError("pointlens did not start");
            return;
        }
        QThread::msleep(1000);  // past start-up
        const long before = CpuTicks(program.processId());
        const auto start = Clock::now();
        QThread::msleep(2000);
        const long after = CpuTicks(program.processId());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        program.kill();
        program.waitForFinished(5000);
        state.SetIterationTime(seconds);
        state.counters["idle_cpu_percent"] =
            double(after - before) / double(sysconf(_SC_CLK_TCK)) / seconds * 100.0;
    }
}
BENCHMARK(BM_IdleCpuBeforeGo)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--first-paint") == 0) {
        int childArgc = 1;
        return FirstPaintChild(childArgc, argv, std::stod(argv[2]));
    }
    return bench_support::RunBenchmarks(argc, argv);
}
