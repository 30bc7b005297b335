// Fitting observed events: the whole point-lens fit of OGLE-2008-BLG-092 from its data alone
// (grid, Levenberg–Marquardt from the best few, covariance), one χ² evaluation of 1,000 points
// with the fluxes solved, and a finite source's magnification near the lens.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "lens/events/event_fit.h"
#include "lens/events/observed_event.h"
#include "lens/events/point_lens.h"

namespace {

using lens::events::EventModel;
using lens::events::EventParameters;
using lens::events::ParameterKey;

lens::events::ObservedEvent Ob08092()
{
    std::vector<lens::events::Photometry> files;
    files.push_back(lens::events::ReadPhotometryFile(
        std::string(POINTLENS_EVENTS_DATA_DIR) + "/OB08092/phot_ob08092_O4.dat",
        lens::events::PhotometryKind::Magnitudes));
    return lens::events::ObservedEvent(std::move(files));
}

void BM_FitFromTheDataAlone(benchmark::State& state)
{
    const lens::events::ObservedEvent event = Ob08092();
    lens::events::FitResult fit;
    for (auto _ : state) {
        fit = lens::events::FitEvent(event, EventModel{});
        benchmark::ClobberMemory();
    }
    state.SetLabel("chi2 " + std::to_string(fit.evaluation.chi2));
}
BENCHMARK(BM_FitFromTheDataAlone)->Unit(benchmark::kMillisecond);

/// 1,000 points over 100 days around a peak, with a little scatter.
lens::events::ObservedEvent ThousandPoints()
{
    lens::events::Photometry file;
    file.file = "synthetic";
    for (int i = 0; i < 1000; ++i) {
        const double t = 2455300 + 0.1 * i;
        const double tau = (t - 2455350) / 20;
        const double u = std::sqrt(0.09 + tau * tau);
        file.time.push_back(t);
        file.flux.push_back(1000 * lens::events::PointSourceMagnification(u) + 200 +
                            5 * std::sin(7.0 * i));
        file.error.push_back(5 + (i % 7));
    }
    std::vector<lens::events::Photometry> files{file};
    return lens::events::ObservedEvent(std::move(files));
}

void BM_Chi2OfThousandPoints(benchmark::State& state)
{
    const lens::events::ObservedEvent event = ThousandPoints();
    EventParameters p;
    p[ParameterKey::T0] = 2455350.1;
    p[ParameterKey::U0] = 0.31;
    p[ParameterKey::TE] = 19.5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(event.Evaluate(EventModel{}, p).chi2);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Chi2OfThousandPoints)->Unit(benchmark::kMicrosecond);

void BM_DiscMagnification(benchmark::State& state)
{
    const double gamma = state.range(0) == 0 ? 0 : 0.44;
    double u = 0.001;
    for (auto _ : state) {
        benchmark::DoNotOptimize(lens::events::FiniteSourceMagnification(u, 0.005, gamma));
        u = u < 0.04 ? u * 1.01 : 0.001;  // across the disc and out to 8 radii
    }
}
BENCHMARK(BM_DiscMagnification)->Arg(0)->Arg(1)->ArgName("limb_darkened")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
