// Speed of the finite-source binary magnification on a real light curve: the 1,535 observations
// of OGLE-2003-BLG-235 (OGLE magnitudes and MOA fluxes) at the event's published binary-lens
// parameters, one χ² evaluation per iteration (the lens prepared, every magnification, each
// file's source and blend flux by weighted least squares). The data are read at run time from
// the folder named by POINTLENS_EVENTS_DIR (the one holding OB03235/), by default the tests'
// copy of the published photometry.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "lens/models/finite_source_binary.h"

namespace {

struct Observations {
    std::vector<double> Time;  ///< HJD
    std::vector<double> Flux;
    std::vector<double> Error;
};

/// A file of three columns: time (HJD - 2450000), magnitude or flux, its error.
Observations Read(const std::string& path, bool magnitudes)
{
    Observations data;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        double t = 0;
        double value = 0;
        double error = 0;
        if (!(fields >> t >> value >> error)) {
            continue;
        }
        if (magnitudes) {
            // Zero point 22: F = 10^{0.4 (22 - m)}, σ_F = 0.4 ln 10 F σ_m.
            const double flux = std::pow(10.0, 0.4 * (22 - value));
            value = flux;
            error = 0.4 * std::numbers::ln10 * flux * error;
        }
        data.Time.push_back(t + 2450000);
        data.Flux.push_back(value);
        data.Error.push_back(error);
    }
    return data;
}

struct Event {
    std::vector<Observations> Files;
    bool Found = false;
};

const Event& OB03235()
{
    static const Event event = [] {
        Event e;
        const char* dir = std::getenv("POINTLENS_EVENTS_DIR");
        const std::string base =
            std::string(dir != nullptr ? dir : POINTLENS_EVENTS_DATA_DIR) + "/OB03235/";
        e.Files.push_back(Read(base + "OB03235_OGLE.txt", true));
        e.Files.push_back(Read(base + "OB03235_MOA.txt", false));
        e.Found = e.Files[0].Time.size() == 285 && e.Files[1].Time.size() == 1250;
        return e;
    }();
    return event;
}

// The published best fit (MulensModel's example output; α in the convention of Skowron et al.
// 2011).
constexpr double T0 = 2452848.1246413593;
constexpr double U0 = 0.13077424756331346;
constexpr double TE = 62.1115925977469;
constexpr double Rho = 0.0009026783479118898;
constexpr double S = 1.118492277496811;
constexpr double Q = 0.003861855664894637;
constexpr double AlphaDegrees = 43.299712544845;

/// The source's centre at time t: x = -τ cos α + u0 sin α, y = -τ sin α - u0 cos α.
lens::PlanePoint SourceAt(double t)
{
    const double tau = (t - T0) / TE;
    const double alpha = AlphaDegrees * std::numbers::pi / 180;
    return {-tau * std::cos(alpha) + U0 * std::sin(alpha),
            -tau * std::sin(alpha) - U0 * std::cos(alpha)};
}

/// χ² of one file with its own source and blend flux fitted by weighted least squares.
double FileChi2(const Observations& data, const std::vector<double>& magnification)
{
    double sw = 0, sa = 0, saa = 0, sf = 0, saf = 0;
    for (std::size_t k = 0; k < data.Flux.size(); ++k) {
        const double w = 1 / (data.Error[k] * data.Error[k]);
        const double a = magnification[k];
        sw += w;
        sa += w * a;
        saa += w * a * a;
        sf += w * data.Flux[k];
        saf += w * a * data.Flux[k];
    }
    const double det = saa * sw - sa * sa;
    const double fs = (saf * sw - sa * sf) / det;
    const double fb = (saa * sf - sa * saf) / det;
    double chi2 = 0;
    for (std::size_t k = 0; k < data.Flux.size(); ++k) {
        const double r = (data.Flux[k] - fs * magnification[k] - fb) / data.Error[k];
        chi2 += r * r;
    }
    return chi2;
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
        std::vector<lens::PlanePoint> track;
        for (const double t : file.Time) {
            track.push_back(SourceAt(t));
        }
        tracks.push_back(std::move(track));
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
