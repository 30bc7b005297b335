#pragma once

// OGLE-2003-BLG-235 (Bond et al. 2004), the first planet found by microlensing: its OGLE magnitudes
// and MOA fluxes read as fluxes, the published binary-lens fit (MulensModel's example output; α in
// the convention of Skowron et al. 2011), the source's track under it, and a file's χ² with its
// own source and blend flux by weighted least squares. For tests and benchmarks of the lens models,
// which do not link the events library.

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "lens/models/lens_model.h"

namespace ob03235 {

/// One file of photometry as fluxes, time in full HJD.
struct Observations {
    std::vector<double> Time;
    std::vector<double> Flux;
    std::vector<double> Error;
};

/// A file of three columns: time (HJD - 2450000), magnitude or flux, its error. Lines that do not
/// start with three numbers are skipped.
inline Observations Read(const std::string& path, bool magnitudes)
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
            value = std::pow(10.0, 0.4 * (22 - value));
            error *= 0.4 * std::numbers::ln10 * value;
        }
        data.Time.push_back(t + 2450000);
        data.Flux.push_back(value);
        data.Error.push_back(error);
    }
    return data;
}

/// The OGLE file, then the MOA file, from the folder holding OB03235/ (1,535 points in all).
inline std::vector<Observations> ReadFiles(const std::string& eventsFolder)
{
    const std::string folder = eventsFolder + "/OB03235/";
    return {Read(folder + "OB03235_OGLE.txt", true), Read(folder + "OB03235_MOA.txt", false)};
}

// The published best fit.
inline constexpr double T0 = 2452848.1246413593;
inline constexpr double U0 = 0.13077424756331346;
inline constexpr double TE = 62.1115925977469;
inline constexpr double Rho = 0.0009026783479118898;
inline constexpr double S = 1.118492277496811;
inline constexpr double Q = 0.003861855664894637;
inline constexpr double AlphaDegrees = 43.299712544845;

/// The source's centre at time t: x = -τ cos α + u0 sin α, y = -τ sin α - u0 cos α.
inline lens::PlanePoint SourceAt(double t)
{
    const double tau = (t - T0) / TE;
    const double alpha = AlphaDegrees * std::numbers::pi / 180;
    return {-tau * std::cos(alpha) + U0 * std::sin(alpha),
            -tau * std::sin(alpha) - U0 * std::cos(alpha)};
}

/// The source's track at a file's times.
inline std::vector<lens::PlanePoint> Track(const Observations& data)
{
    std::vector<lens::PlanePoint> track;
    for (const double t : data.Time) {
        track.push_back(SourceAt(t));
    }
    return track;
}

/// χ² of one file with its own source and blend flux fitted by weighted least squares.
inline double FileChi2(const Observations& data, const std::vector<double>& magnification)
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

}  // namespace ob03235
