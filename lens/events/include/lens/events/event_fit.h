#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>

#include "lens/events/event_model.h"
#include "lens/events/observed_event.h"

namespace lens::events {

/// How far a fit has come.
struct FitProgress {
    double fraction = 0;  ///< of the fit's planned work, 0 to 1
    double bestChi2 = 0;  ///< the smallest χ² found so far
    std::size_t models = 0;  ///< models evaluated so far (counted by the binary's fit)
};

/// How a fit runs. A fit runs on the thread that calls FitEvent; it may be any thread.
struct FitOptions {
    /// Where the fit starts; without it, from the data alone (the brightest points and a coarse
    /// grid in u_0 and t_E, then the best few of the grid refined).
    std::optional<EventParameters> start;
    /// A stop request ends the fit at its next step, with the best parameters found so far.
    std::stop_token stop;
    /// Called now and then, and once at the end with fraction 1. The point lens calls it on the
    /// fit's thread; the binary's fit, which works on two threads of its own, from those, one
    /// call at a time, and at the end from the fit's thread.
    std::function<void(const FitProgress&)> progress;
};

/// The point lens a binary's search from the data alone fits first, and what the binary gained
/// over it.
struct PlanetSearch {
    EventParameters pointLens;  ///< the point lens's best (finite source when the model has one)
    double pointLensChi2 = 0;   ///< its χ²
    double deltaChi2 = 0;       ///< the point lens's χ² less the binary's (positive: better)
    /// The binary fitted the data better than the point lens by a margin (see FitEvent); when
    /// false, `FitResult::parameters` are the point lens's, with s, q and alpha NaN.
    bool planetFound = false;
    /// The anomaly in the point lens's residuals the search placed its caustic by, when found:
    /// its middle and its length (days).
    double anomalyTime = 0;
    double anomalyDuration = 0;
    bool anomalyFound = false;
};

/// The outcome of a fit.
struct FitResult {
    EventParameters parameters;    ///< the best found (u_0, t_E and rho as positive numbers)
    EventParameters uncertainties; ///< one standard deviation each; NaN where none was found
    EventEvaluation evaluation;    ///< χ² and fluxes at `parameters`
    bool cancelled = false;        ///< the stop request ended the fit early
    /// Set by a binary's fit from the data alone (no `FitOptions::start`).
    std::optional<PlanetSearch> search;
};

/// Fits the model's parameters to the event by Levenberg–Marquardt (Ceres Solver), each file's
/// fluxes solved by linear least squares inside every evaluation. A descent of a binary lens
/// from a rough start stops in the nearest of the many local minima its caustic crossings make,
/// so from `options.start` it first scans a grid around the start in t_0, alpha and s on two
/// threads, then descends from the best few distinct grid points, two at a time, and keeps the
/// best. Without a start, a binary's fit first fits the point lens, finds the anomaly in its
/// residuals, places a planetary caustic there (both separations s and 1/s), scans s, q and
/// alpha around those seeds, descends from the best few, and fills `FitResult::search`; when the
/// binary does not beat the point lens by a clear margin, the result is the point lens.
FitResult FitEvent(const ObservedEvent& event, const EventModel& model,
                   const FitOptions& options = {});

/// One standard deviation of each of the model's parameters at `parameters`, from the
/// covariance there (the inverse of JᵀJ, the fluxes' freedom taken into account); NaN for every
/// parameter when the curvature does not pin them all down. Others keys are 0.
EventParameters ParameterUncertainties(const ObservedEvent& event, const EventModel& model,
                                       const EventParameters& parameters);

}  // namespace lens::events
