#pragma once

// What the window benchmarks share: the designed window with the shipped pictures, a run of its
// real loop, a watch on its paints, and the programs' main.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QEvent>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "main_unit.h"
#include "surface_view.h"

namespace bench_support {

using Clock = std::chrono::steady_clock;

/// The designed window with the shipped pictures, shown and painted once.
inline std::unique_ptr<TMainForm> ShownForm()
{
    QDir::setCurrent(QStringLiteral(POINTLENS_ASSETS_DIR));
    RunState = lens::RunState{};
    auto form = std::make_unique<TMainForm>();
    form->show();
    for (int i = 0; i < 50 && !form->isVisible(); ++i) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return form;
}

/// Chooses Go and returns once the run has ended. Go's handler is queued behind the menu's
/// handling of the choice; delivering it runs the loop.
inline void RunGo(TMainForm& form)
{
    form.Go1->trigger();
    QCoreApplication::sendPostedEvents(&form, QEvent::MetaCall);
}

/// Calls `painted` as each paint event of the widget it watches arrives.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(std::function<void()> painted) : painted_(std::move(painted)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted_();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> painted_;
};

/// Runs the benchmarks named on the command line, in an application on whatever Qt platform
/// the environment selects, which it prints first.
inline int RunBenchmarks(int argc, char* argv[])
{
    QApplication application(argc, argv);
    std::printf("Qt platform: %s\n", qPrintable(QGuiApplication::platformName()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench_support
