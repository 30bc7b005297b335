// The binary lens fitted to observed data: one χ² of OGLE-2003-BLG-235's 1,535 OGLE and MOA points
// at the published fit (finite source, fluxes solved) through the events library, and the whole
// fit from the published start (scan and descents on two threads; its CPU time beside the wall
// time, as the machine may be shared), the search for the planet from the data alone, and the
// same search on two events without a planet.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lens/events/event_fit.h"
#include "lens/events/observed_event.h"

namespace {

using lens::events::EventModel;
using lens::events::EventParameters;
using lens::events::ParameterKey;

lens::events::ObservedEvent Ob03235()
{
    const std::string folder = std::string(POINTLENS_EVENTS_DATA_DIR) + "/OB03235/";
    std::vector<lens::events::Photometry> files;
    files.push_back(lens::events::ReadPhotometryFile(folder + "OB03235_OGLE.txt",
                                                     lens::events::PhotometryKind::Magnitudes));
    files.push_back(lens::events::ReadPhotometryFile(folder + "OB03235_MOA.txt",
                                                     lens::events::PhotometryKind::Fluxes));
    return lens::events::ObservedEvent(std::move(files));
}

EventModel Binary()
{
    EventModel model;
    model.lens = lens::events::EventLens::Binary;
    model.finiteSource = true;
    return model;
}

EventParameters Parameters(double t0, double u0, double tE, double rho, double s, double q,
                           double alpha)
{
    EventParameters p;
    p[ParameterKey::T0] = t0;
    p[ParameterKey::U0] = u0;
    p[ParameterKey::TE] = tE;
    p[ParameterKey::Rho] = rho;
    p[ParameterKey::S] = s;
    p[ParameterKey::Q] = q;
    p[ParameterKey::Alpha] = alpha;
    return p;
}

void BM_BinaryChi2(benchmark::State& state)
{
    const lens::events::ObservedEvent event = Ob03235();
    const EventParameters published =
        Parameters(2452848.1246413593, 0.13077424756331346, 62.1115925977469,
                   0.0009026783479118898, 1.118492277496811, 0.003861855664894637,
                   43.299712544845);
    double chi2 = 0;
    for (auto _ : state) {
        chi2 = event.Evaluate(Binary(), published).chi2;
        benchmark::DoNotOptimize(chi2);
    }
    state.SetLabel("chi2 " + std::to_string(chi2));
}
BENCHMARK(BM_BinaryChi2)->Unit(benchmark::kMillisecond);

void BM_BinaryFitFromThePublishedStart(benchmark::State& state)
{
    const lens::events::ObservedEvent event = Ob03235();
    lens::events::FitOptions options;
    options.start = Parameters(2452848.0, 0.13, 61.5, 0.001, 1.10, 0.004, 44.0);
    lens::events::FitResult fit;
    for (auto _ : state) {
        fit = lens::events::FitEvent(event, Binary(), options);
    }
    state.SetLabel("chi2 " + std::to_string(fit.evaluation.chi2) + " s " +
                   std::to_string(fit.parameters[ParameterKey::S]) + " q " +
                   std::to_string(fit.parameters[ParameterKey::Q]));
}
BENCHMARK(BM_BinaryFitFromThePublishedStart)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

std::string SearchLabel(const lens::events::FitResult& fit)
{
    std::string label = "chi2 " + std::to_string(fit.evaluation.chi2);
    for (ParameterKey key : {ParameterKey::T0, ParameterKey::U0, ParameterKey::TE,
                             ParameterKey::Rho, ParameterKey::S, ParameterKey::Q,
                             ParameterKey::Alpha}) {
        label += " " + std::string(lens::events::KeyName(key)) + " " +
                 std::to_string(fit.parameters[key]);
    }
    if (fit.search) {
        label += " point_lens_chi2 " + std::to_string(fit.search->pointLensChi2) +
                 " delta_chi2 " + std::to_string(fit.search->deltaChi2) + " planet " +
                 (fit.search->planetFound ? "yes" : "no") + " anomaly " +
                 (fit.search->anomalyFound ? std::to_string(fit.search->anomalyTime) + " for " +
                                                 std::to_string(fit.search->anomalyDuration) + " d"
                                           : "none");
    }
    return label;
}

// The search from the data alone: the point lens, the anomaly in its residuals, the planetary
// caustic placed there, scans and descents on two threads.
void BM_BinaryFitFromTheDataAlone(benchmark::State& state)
{
    const lens::events::ObservedEvent event = Ob03235();
    lens::events::FitResult fit;
    std::size_t models = 0;
    for (auto _ : state) {
        lens::events::FitOptions options;
        options.progress = [&](const lens::events::FitProgress& p) { models = p.models; };
        fit = lens::events::FitEvent(event, Binary(), options);
    }
    state.counters["models"] = static_cast<double>(models);
    state.SetLabel(SearchLabel(fit));
}
BENCHMARK(BM_BinaryFitFromTheDataAlone)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The same search on events a point lens explains: OGLE-2008-BLG-092 and OGLE-2005-BLG-086.
void BM_PlanetSearchWithoutPlanet(benchmark::State& state)
{
    const std::string name = state.range(0) == 0 ? "OB08092/phot_ob08092_O4.dat"
                                                 : "OB05086/starBLG234.6.I.218982.dat";
    std::vector<lens::events::Photometry> files;
    files.push_back(lens::events::ReadPhotometryFile(
        std::string(POINTLENS_EVENTS_DATA_DIR) + "/" + name,
        lens::events::PhotometryKind::Magnitudes));
    const lens::events::ObservedEvent event(std::move(files));
    lens::events::FitResult fit;
    for (auto _ : state) {
        fit = lens::events::FitEvent(event, Binary(), {});
    }
    state.SetLabel(SearchLabel(fit));
}
BENCHMARK(BM_PlanetSearchWithoutPlanet)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
