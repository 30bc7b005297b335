#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

#include "fit_parts.h"

namespace lens::events::fit {
namespace {

/// A descent still this far above the search's best (χ², or 2 % of it if more) after this many
/// iterations ends: caustic crossings out of place cost hundreds.
constexpr int HopelessAfter = 6;
constexpr double HopelessMargin = 40;

}  // namespace

ceres::CallbackReturnType BinaryWatch::operator()(const ceres::IterationSummary& summary)
{
    if (search_.Stopped()) {
        return ceres::SOLVER_ABORT;
    }
    const double chi2 = 2 * summary.cost;
    search_.OfferChi2(chi2);
    search_.Report(fraction_);
    if (summary.iteration >= HopelessAfter &&
        chi2 > search_.BestChi2() + std::max(HopelessMargin, 0.02 * search_.BestChi2())) {
        return ceres::SOLVER_TERMINATE_SUCCESSFULLY;
    }
    return ceres::SOLVER_CONTINUE;
}

namespace {
/// The grid scanned around a binary's start: t_0 in steps of a quarter day, alpha of a degree
/// and s of 2 %, the other parameters as started. A caustic crossing a day off its place leaves
/// the descent in a local minimum; these steps place it within a few hours.
constexpr double ScanT0Step = 0.25;  ///< days
constexpr int ScanT0Half = 6;
constexpr double ScanAlphaStep = 1;  ///< degrees
constexpr int ScanAlphaHalf = 4;
constexpr double ScanSStep = 0.02;  ///< relative
constexpr int ScanSHalf = 3;
/// Descents from the grid's best this many distinct points.
constexpr std::size_t BinaryDescents = 4;
/// The share of a binary fit's progress the scan takes.
constexpr double ScanShare = 0.3;

}  // namespace

EventParameters FitBinaryFrom(const ObservedEvent& event, const EventModel& model,
                              const EventParameters& start, BinarySearch& search,
                              std::span<const double> u0Factors)
{
    struct Trial {
        EventParameters parameters;
        int u0, t0, alpha, s;  ///< grid steps from the start
        double chi2 = std::numeric_limits<double>::infinity();
    };
    std::vector<Trial> grid;
    for (std::size_t m = 0; m < u0Factors.size(); ++m) {
        EventParameters track = start;
        track[ParameterKey::U0] *= u0Factors[m];
        track[ParameterKey::TE] /= u0Factors[m];
        for (int i = -ScanT0Half; i <= ScanT0Half; ++i) {
            for (int j = -ScanAlphaHalf; j <= ScanAlphaHalf; ++j) {
                for (int k = -ScanSHalf; k <= ScanSHalf; ++k) {
                    Trial trial{track, static_cast<int>(m), i, j, k};
                    trial.parameters[ParameterKey::T0] += i * ScanT0Step;
                    trial.parameters[ParameterKey::Alpha] += j * ScanAlphaStep;
                    trial.parameters[ParameterKey::S] *= 1 + k * ScanSStep;
                    grid.push_back(trial);
                }
            }
        }
    }
    ScanTrials(event, model, grid, search, ScanShare);
    const std::vector<const Trial*> chosen =
        BestDistinct(grid, BinaryDescents, [](const Trial& c, const Trial& trial) {
            return c.u0 == trial.u0 && std::abs(c.t0 - trial.t0) <= 1 &&
                   std::abs(c.alpha - trial.alpha) <= 1 && std::abs(c.s - trial.s) <= 1;
        });
    std::atomic<std::size_t> done{0};
    OnTwoThreads(chosen.size(), [&](std::size_t i) {
        if (search.Stopped()) {
            return;
        }
        BinaryWatch watch(search, ScanShare + (1 - ScanShare) * static_cast<double>(done) /
                                                  static_cast<double>(chosen.size()));
        const Refined refined = Refine(event, model, chosen[i]->parameters, watch,
                                       &search.models, BinaryDescentLimits);
        search.Offer(refined.parameters, event.Evaluate(model, refined.parameters).chi2);
        ++done;
    });
    return search.Best().value_or(start);
}
}  // namespace lens::events::fit
