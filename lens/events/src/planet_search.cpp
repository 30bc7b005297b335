#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "fit_parts.h"
#include "lens/events/anomaly.h"

namespace lens::events::fit {
namespace {

/// The binary must beat the point lens by this much χ² (in units of the residuals' squared
/// robust scale) to be reported: three parameters more fitted to noise gain a few tens at most.
constexpr double PlanetDeltaChi2 = 100;

/// The disc's radius a search starts from: a giant source's, in ring radii of a bulge lens.
constexpr double SeedRho = 0.002;

/// The scan around each seed: u_0 by these factors, s in steps of 3 %, q by factors of two,
/// alpha in steps of 3°.
constexpr double SeedU0Factors[] = {0.6, 0.7, 0.8, 0.9, 1.0, 1.15};
/// The polish's scan, likewise along the trade of u_0 and t_E.
constexpr double PolishU0Factors[] = {0.87, 1.0, 1.15};
constexpr double SeedSStep = 0.03;
constexpr int SeedSHalf = 1;
constexpr int SeedQHalf = 2;
constexpr double SeedAlphaStep = 3;  ///< degrees
constexpr int SeedAlphaHalf = 3;
/// Descents from the scan's best this many distinct points.
constexpr std::size_t SeedDescents = 4;
/// Progress: the point lens takes the first tenth, the scan up to ScanEnd, the descents up to
/// PolishStart, the polish the rest.
constexpr double PointLensEnd = 0.1;
constexpr double ScanEnd = 0.3;
constexpr double PolishStart = 0.6;

constexpr double Degrees = 180 / std::numbers::pi;

/// Points farther from the lens than this under the point lens are left out of the anomaly's
/// search: a planet's caustics lie within the lensing zone, s from 0.62 to 1.62 (Gould & Loeb
/// 1992), where |s − 1/s| ≤ 1, and far from the peak a baseline's slow trends would pass for one.
constexpr double AnomalyZone = 1;

/// The median of χ² with one degree of freedom: a robust scale of residuals is
/// √(median r² / this), unmoved by an anomaly's points.
constexpr double MedianChi2OneDof = 0.45494;

/// The residuals (F − source · A − blend)/σ of the points within the lensing zone under the fitted
/// point lens, and their times, all files together in time order; and the residuals' robust
/// scale over every point, by which they are divided (errors are often under-estimated).
double PointLensResiduals(const ObservedEvent& event, const EventModel& model,
                          const FitResult& fit, std::vector<double>& times,
                          std::vector<double>& residuals)
{
    struct Point {
        double time;
        double residual;
    };
    std::vector<Point> points;
    std::vector<double> squares;
    std::vector<double> a;
    for (std::size_t k = 0; k < event.Files().size(); ++k) {
        const Photometry& file = event.Files()[k];
        Magnifications(model, fit.parameters, file.time, a);
        const FileFluxes fluxes = fit.evaluation.fluxes.at(k);
        for (std::size_t i = 0; i < file.time.size(); ++i) {
            const double r = (file.flux[i] - fluxes.source * a[i] - fluxes.blend) / file.error[i];
            squares.push_back(r * r);
            if (TrajectoryU(fit.parameters, file.time[i]) <= AnomalyZone) {
                points.push_back({file.time[i], r});
            }
        }
    }
    double scale = 1;
    if (!squares.empty()) {
        const auto middle = squares.begin() + static_cast<std::ptrdiff_t>(squares.size() / 2);
        std::nth_element(squares.begin(), middle, squares.end());
        scale = std::max(1.0, std::sqrt(*middle / MedianChi2OneDof));
    }
    std::sort(points.begin(), points.end(),
              [](const Point& x, const Point& y) { return x.time < y.time; });
    times.clear();
    residuals.clear();
    for (const Point& p : points) {
        times.push_back(p.time);
        residuals.push_back(p.residual / scale);
    }
    return scale;
}

/// The event without the points from `from` to `to`, and without the files left empty (a
/// telescope that watched the anomaly only).
ObservedEvent Without(const ObservedEvent& event, double from, double to)
{
    std::vector<Photometry> files;
    for (const Photometry& file : event.Files()) {
        Photometry kept;
        kept.file = file.file;
        kept.kind = file.kind;
        for (std::size_t i = 0; i < file.time.size(); ++i) {
            if (file.time[i] < from || file.time[i] > to) {
                kept.time.push_back(file.time[i]);
                kept.flux.push_back(file.flux[i]);
                kept.error.push_back(file.error[i]);
            }
        }
        if (!kept.time.empty()) {
            files.push_back(std::move(kept));
        }
    }
    return ObservedEvent(std::move(files));
}

/// A planetary caustic's place on the track. A planet perturbs an image of the source (Gould &
/// Loeb 1992): its caustic lies on the binary's axis where the source is u = |s − 1/s| from the
/// heavier mass, on the planet's side for s > 1 and the other for s < 1. So the source's distance
/// at the anomaly gives s (two solutions, s and 1/s), the axis passes through the source's place
/// then (alpha), and the anomaly's length is about the planet's ring's diameter, 2√q t_E (q).
struct Seed {
    double s;
    double q;
    double alpha;  ///< degrees
};

std::vector<Seed> SeedsOf(const EventParameters& pointLens, const Anomaly& anomaly)
{
    const double tE = pointLens[ParameterKey::TE];
    const double tau = (anomaly.time - pointLens[ParameterKey::T0]) / tE;
    const double u0 = pointLens[ParameterKey::U0];
    const double u = std::hypot(tau, u0);
    const double wide = (u + std::sqrt(u * u + 4)) / 2;
    // The source sits at −(τ + i u₀) e^{iα} on the lens's plane (the heavier mass on the negative
    // axis): on the positive axis for the wide solution, on the negative for the close one.
    const double track = std::arg(std::complex<double>(tau, u0));
    const double q = std::clamp(std::pow(std::max(anomaly.duration, 0.1) / (2 * tE), 2), 1e-6, 0.5);
    return {{wide, q, (std::numbers::pi - track) * Degrees}, {1 / wide, q, -track * Degrees}};
}

/// The binary's start from the point lens and a seed.
EventParameters StartOf(const EventParameters& pointLens, const EventModel& model, double s,
                        double q, double alpha)
{
    EventParameters p = pointLens;
    if (model.finiteSource) {
        p[ParameterKey::Rho] = SeedRho;
    }
    p[ParameterKey::S] = s;
    p[ParameterKey::Q] = std::clamp(q, MinMassRatio, 1.0);
    p[ParameterKey::Alpha] = alpha;
    return p;
}

}  // namespace

FitResult SearchPlanet(const ObservedEvent& event, const EventModel& model,
                       const FitOptions& options)
{
    EventModel pointModel = model;
    pointModel.lens = EventLens::Point;
    FitOptions pointOptions;
    pointOptions.stop = options.stop;
    if (options.progress) {
        pointOptions.progress = [&](const FitProgress& progress) {
            options.progress({PointLensEnd * progress.fraction, progress.bestChi2, 0});
        };
    }
    FitResult point = FitPointLens(event, pointModel, pointOptions);

    PlanetSearch report;
    report.pointLens = point.parameters;
    report.pointLensChi2 = point.evaluation.chi2;
    FitResult result = point;
    for (ParameterKey key : {ParameterKey::S, ParameterKey::Q, ParameterKey::Alpha}) {
        result.parameters[key] = NaN;
        result.uncertainties[key] = NaN;
    }
    const auto finish = [&](FitResult& r, std::size_t models) {
        r.search = report;
        if (options.progress) {
            options.progress({1, r.evaluation.chi2, models});
        }
        return r;
    };
    if (point.cancelled || !std::isfinite(point.evaluation.chi2)) {
        return finish(result, 0);
    }

    std::vector<double> times;
    std::vector<double> residuals;
    const double scale = PointLensResiduals(event, pointModel, point, times, residuals);
    AnomalyCriteria criteria;
    // A companion's anomaly lasts less than the event: longer runs are the point lens's misfit.
    criteria.maxDuration = std::min(criteria.maxDuration, point.parameters[ParameterKey::TE]);
    const std::optional<Anomaly> anomaly = FindAnomaly(times, residuals, criteria);
    if (!anomaly) {
        return finish(result, 0);
    }
    report.anomalyFound = true;
    report.anomalyTime = anomaly->time;
    report.anomalyDuration = anomaly->duration;
    // The anomaly pulls the point lens off the rest of the light curve, which places the caustic:
    // the point lens again without the anomaly's points (twice its length).
    {
        const double margin = std::max(anomaly->duration, 0.5);
        const ObservedEvent rest = Without(event, anomaly->time - margin, anomaly->time + margin);
        FitOptions restOptions;
        restOptions.stop = options.stop;
        restOptions.start = point.parameters;
        const FitResult clean = FitPointLens(rest, pointModel, restOptions);
        if (std::isfinite(clean.evaluation.chi2) && rest.Points() > 0) {
            point.parameters = clean.parameters;
        }
    }

    // The scan around both seeds, on two threads. A point lens's u_0 and t_E trade against its
    // blend: the scan goes along that line too (u_0 t_E held), each u_0 with its own seeds.
    BinarySearch search(options);
    struct Trial {
        EventParameters parameters;
        int seed, u0, s, q, alpha;  ///< which seed, and grid steps from it
        double chi2 = std::numeric_limits<double>::infinity();
    };
    std::vector<Trial> grid;
    for (int m = 0; m < static_cast<int>(std::size(SeedU0Factors)); ++m) {
        EventParameters track = point.parameters;
        const double factor = SeedU0Factors[static_cast<std::size_t>(m)];
        track[ParameterKey::U0] *= factor;
        track[ParameterKey::TE] /= factor;
        const std::vector<Seed> seeds = SeedsOf(track, *anomaly);
        for (int c = 0; c < static_cast<int>(seeds.size()); ++c) {
            const Seed& seed = seeds[static_cast<std::size_t>(c)];
            for (int i = -SeedSHalf; i <= SeedSHalf; ++i) {
                for (int j = -SeedQHalf; j <= SeedQHalf; ++j) {
                    for (int k = -SeedAlphaHalf; k <= SeedAlphaHalf; ++k) {
                        grid.push_back({StartOf(track, model, seed.s * (1 + i * SeedSStep),
                                                seed.q * std::pow(2.0, j),
                                                seed.alpha + k * SeedAlphaStep),
                                        c, m, i, j, k});
                    }
                }
            }
        }
    }
    search.Within(PointLensEnd, ScanEnd);
    ScanTrials(event, model, grid, search, 1);
    const std::vector<const Trial*> chosen =
        BestDistinct(grid, SeedDescents, [](const Trial& c, const Trial& trial) {
            return c.seed == trial.seed && std::abs(c.u0 - trial.u0) <= 1 &&
                   std::abs(c.s - trial.s) <= 1 && std::abs(c.q - trial.q) <= 1 &&
                   std::abs(c.alpha - trial.alpha) <= 1;
        });
    std::atomic<std::size_t> done{0};
    search.Within(ScanEnd, PolishStart);
    OnTwoThreads(chosen.size(), [&](std::size_t i) {
        if (search.Stopped()) {
            return;
        }
        BinaryWatch watch(search, static_cast<double>(done) / static_cast<double>(chosen.size()));
        const Refined refined =
            Refine(event, model, chosen[i]->parameters, watch, &search.models, BinaryDescentLimits);
        search.Offer(refined.parameters, event.Evaluate(model, refined.parameters).chi2);
        ++done;
    });

    // The polish: the scan in t_0, alpha and s around the best and descents from there, which
    // puts the caustic's crossings in their place.
    if (const std::optional<EventParameters> found = search.Best(); found && !search.Stopped()) {
        search.Within(PolishStart, 1);
        FitBinaryFrom(event, model, *found, search, PolishU0Factors);
    }
    result.cancelled = options.stop.stop_requested();
    const std::optional<EventParameters> best = search.Best();
    const std::size_t models = search.models.load(std::memory_order_relaxed);
    if (!best) {
        return finish(result, models);
    }
    FitResult binary;
    binary.parameters = *best;
    binary.evaluation = event.Evaluate(model, *best);
    binary.cancelled = result.cancelled;
    report.deltaChi2 = report.pointLensChi2 - binary.evaluation.chi2;
    if (!(report.deltaChi2 >= PlanetDeltaChi2 * scale * scale)) {
        return finish(result, models);
    }
    report.planetFound = true;
    binary.uncertainties = ParameterUncertainties(event, model, *best);
    return finish(binary, models);
}

}  // namespace lens::events::fit
