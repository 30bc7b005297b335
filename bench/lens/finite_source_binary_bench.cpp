// Speed of the finite-source binary magnification on a real light curve: the 1,535 observations
// of OGLE-2003-BLG-235 (OGLE magnitudes and MOA fluxes) at the event's published binary-lens
// parameters, one χ² evaluation per iteration (the lens prepared, every magnification, each
// file's source and blend flux by weighted least squares). The data are read at run time from
// the folder named by POINTLENS_EVENTS_DIR (the one holding OB03235/), by default the tests'
// copy of the published photometry.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "lens/models/finite_source_binary.h"
#include "ob03235.h"

namespace {

using ob03235::FileChi2;
using ob03235::Observations;
using ob03235::Q;
using ob03235::Rho;
using ob03235::S;

struct Event {
    std::vector<Observations> Files;
    bool Found = false;
};

const Event& OB03235()
{
    static const Event event = [] {
        Event e;
        const char* dir = std::getenv("POINTLENS_EVENTS_DIR");
        e.Files = ob03235::ReadFiles(dir != nullptr ? dir : POINTLENS_EVENTS_DATA_DIR);
        e.Found = e.Files[0].Time.size() == 285 && e.Files[1].Time.size() == 1250;
        return e;
    }();
    return event;
}

/// One χ² evaluation of the whole event at accuracy 10^{-range(0)}, on this thread only.
void Chi2OfOB03235(benchmark::State& state)
{
    const Event& event = OB03235();
    if (!event.Found) {
        state.SkipWithError("no OB03235/ photometry: set POINTLENS_EVENTS_DIR to its folder");
        return;
    }
    const double accuracy = std::pow(10.0, -static_cast<double>(state.range(0)));
    std::vector<std::vector<lens::PlanePoint>> tracks;
    for (const Observations& file : event.Files) {
        tracks.push_back(ob03235::Track(file));
    }
    std::vector<std::vector<double>> magnifications(tracks.size());
    double chi2 = 0;
    for (auto _ : state) {
        const lens::FiniteSourceBinary binary(lens::BinaryLens{1, Q, S, 0},
                                              lens::SourceDisc{Rho, 0}, accuracy);
        chi2 = 0;
        for (std::size_t f = 0; f < tracks.size(); ++f) {
            magnifications[f].resize(tracks[f].size());
            binary.MagnificationsAt(tracks[f], magnifications[f]);
            chi2 += FileChi2(event.Files[f], magnifications[f]);
        }
        benchmark::DoNotOptimize(chi2);
    }
    // How the points were computed, once more outside the timing.
    const lens::FiniteSourceBinary binary(lens::BinaryLens{1, Q, S, 0}, lens::SourceDisc{Rho, 0},
                                          accuracy);
    std::int64_t counts[3] = {};
    for (const auto& track : tracks) {
        for (const lens::PlanePoint& p : track) {
            lens::FiniteSourceMethod method{};
            binary.MagnificationAt(p, method);
            ++counts[static_cast<int>(method)];
        }
    }
    state.counters["chi2"] = chi2;
    state.counters["point_source"] = static_cast<double>(counts[0]);
    state.counters["hexadecapole"] = static_cast<double>(counts[1]);
    state.counters["contour"] = static_cast<double>(counts[2]);
}
BENCHMARK(Chi2OfOB03235)->ArgName("accuracy_exp")->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

/// Preparing the lens alone: its caustics, sampled a source radius apart.
void PrepareOB03235Lens(benchmark::State& state)
{
    for (auto _ : state) {
        const lens::FiniteSourceBinary binary(lens::BinaryLens{1, Q, S, 0},
                                              lens::SourceDisc{Rho, 0});
        benchmark::DoNotOptimize(&binary);
    }
}
BENCHMARK(PrepareOB03235Lens)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
