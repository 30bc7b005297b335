#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fit_parts.h"

namespace lens::events::fit {
namespace {

/// Ends the solver at a stop request and reports its iterations as progress.
class FitWatch final : public ceres::IterationCallback {
public:
    FitWatch(const FitOptions& options, double from, double to, double& best)
        : options_(options), from_(from), to_(to), best_(best)
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        if (options_.stop.stop_requested()) {
            return ceres::SOLVER_ABORT;
        }
        best_ = std::min(best_, 2 * summary.cost);
        if (options_.progress) {
            // An iteration count is all there is to go by; most fits settle within 30.
            const double done = std::min(1.0, (summary.iteration + 1) / 30.0);
            options_.progress({from_ + (to_ - from_) * done, best_});
        }
        return ceres::SOLVER_CONTINUE;
    }

private:
    const FitOptions& options_;
    double from_;
    double to_;
    double& best_;
};

/// The middle value of `values` (which it reorders).
double Median(std::vector<double> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

/// Times where the event may peak: where each file stands farthest above its median, in units
/// of its errors, over three points in a row (so that one wild point does not decide), and the
/// next brightest such places of all files together.
std::vector<double> PeakCandidates(const ObservedEvent& event)
{
    struct Bright {
        double time;
        double height;
    };
    std::vector<Bright> all;
    std::vector<double> candidates;
    for (const Photometry& file : event.Files()) {
        const double baseline = Median(file.flux);
        std::vector<std::size_t> order(file.time.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(),
                  [&](std::size_t x, std::size_t y) { return file.time[x] < file.time[y]; });
        Bright best{file.time[order[0]], -std::numeric_limits<double>::infinity()};
        for (std::size_t r = 1; r + 1 < order.size(); ++r) {
            double h[3];
            for (int d = 0; d < 3; ++d) {
                const std::size_t i = order[r + d - 1];
                h[d] = (file.flux[i] - baseline) / file.error[i];
            }
            std::sort(h, h + 3);
            const Bright here{file.time[order[r]], h[1]};
            all.push_back(here);
            if (here.height > best.height) {
                best = here;
            }
        }
        candidates.push_back(best.time);
    }
    std::sort(all.begin(), all.end(),
              [](const Bright& x, const Bright& y) { return x.height > y.height; });
    // Two more, a few days from those already chosen.
    for (const Bright& b : all) {
        if (candidates.size() >= event.Files().size() + 2) {
            break;
        }
        if (std::none_of(candidates.begin(), candidates.end(),
                         [&](double t) { return std::abs(t - b.time) < 3; })) {
            candidates.push_back(b.time);
        }
    }
    // Files that peak together give one candidate.
    std::vector<double> distinct;
    for (double t : candidates) {
        if (std::none_of(distinct.begin(), distinct.end(),
                         [&](double d) { return std::abs(t - d) < 0.5; })) {
            distinct.push_back(t);
        }
    }
    return distinct;
}

struct Scored {
    EventParameters parameters;
    double chi2;
};

constexpr double GridU0[] = {0.001, 0.003, 0.01, 0.03, 0.1, 0.2, 0.3, 0.5, 0.7, 1.0, 1.5};
constexpr int GridTECount = 16;  ///< t_E from 1 to 1000 days, evenly in its logarithm

/// The grid's points in order of χ², best first; those evaluated before a stop request.
std::vector<Scored> GridSearch(const ObservedEvent& event, const FitOptions& options)
{
    const EventModel pointSource;
    const std::vector<double> peaks = PeakCandidates(event);
    std::vector<Scored> scored;
    for (std::size_t c = 0; c < peaks.size(); ++c) {
        if (options.stop.stop_requested()) {
            break;
        }
        for (double u0 : GridU0) {
            for (int e = 0; e < GridTECount; ++e) {
                EventParameters p;
                p[ParameterKey::T0] = peaks[c];
                p[ParameterKey::U0] = u0;
                p[ParameterKey::TE] = std::pow(1000.0, e / (GridTECount - 1.0));
                scored.push_back({p, event.Evaluate(pointSource, p).chi2});
            }
        }
        if (options.progress) {
            options.progress({0.2 * (c + 1) / peaks.size(), 0});
        }
    }
    std::sort(scored.begin(), scored.end(),
              [](const Scored& x, const Scored& y) { return x.chi2 < y.chi2; });
    return scored;
}

/// The best few of the grid, one from each peak and t_E decade, so that the starts differ.
std::vector<EventParameters> DistinctStarts(const std::vector<Scored>& scored, std::size_t count)
{
    std::vector<EventParameters> starts;
    for (const Scored& s : scored) {
        if (starts.size() == count) {
            break;
        }
        const bool near = std::any_of(starts.begin(), starts.end(), [&](const EventParameters& p) {
            return p[ParameterKey::T0] == s.parameters[ParameterKey::T0] &&
                   std::abs(std::log10(p[ParameterKey::TE] / s.parameters[ParameterKey::TE])) <
                       0.5;
        });
        if (!near && std::isfinite(s.chi2)) {
            starts.push_back(s.parameters);
        }
    }
    return starts;
}

/// Source radii a finite-source fit from the data starts from, around the point-source fit.
constexpr double RhoStarts[] = {0.001, 0.01, 0.1};

}  // namespace

FitResult FitPointLens(const ObservedEvent& event, const EventModel& model,
                       const FitOptions& options)
{
    double best = std::numeric_limits<double>::infinity();
    std::vector<EventParameters> starts;
    EventModel stage = model;
    if (options.start) {
        EventParameters start = *options.start;
        // A point source exactly behind the lens at an observed time is infinitely bright: the
        // start moves off the lens a little.
        if (!std::isfinite(event.Evaluate(model, start).chi2)) {
            double& u0 = start[ParameterKey::U0];
            u0 = std::max(std::abs(u0), 1e-3);
        }
        starts.push_back(start);
    } else {
        // The point source first; a disc's radius is found from the point source's fit.
        stage.finiteSource = false;
        starts = DistinctStarts(GridSearch(event, options), 4);
    }
    FitResult result;
    result.cancelled = options.stop.stop_requested();
    EventParameters found = starts.empty() ? EventParameters{} : starts.front();
    double foundChi2 = std::numeric_limits<double>::infinity();
    const auto refineAll = [&](const std::vector<EventParameters>& from, const EventModel& m,
                               double begin, double end) {
        for (std::size_t s = 0; s < from.size() && !result.cancelled; ++s) {
            const double width = (end - begin) / static_cast<double>(from.size());
            FitWatch watch(options, begin + width * s, begin + width * (s + 1), best);
            const Refined refined = Refine(event, m, from[s], watch);
            result.cancelled = refined.aborted || options.stop.stop_requested();
            const double chi2 = event.Evaluate(m, refined.parameters).chi2;
            if (chi2 < foundChi2) {
                found = refined.parameters;
                foundChi2 = chi2;
                best = std::min(best, chi2);
            }
        }
    };
    const bool discLater = model.finiteSource && stage.finiteSource != model.finiteSource;
    refineAll(starts, stage, options.start ? 0.0 : 0.2, discLater ? 0.5 : 1.0);
    if (discLater && !result.cancelled) {
        std::vector<EventParameters> discStarts;
        for (double rho : RhoStarts) {
            EventParameters p = found;
            p[ParameterKey::Rho] = rho;
            discStarts.push_back(p);
        }
        foundChi2 = std::numeric_limits<double>::infinity();
        refineAll(discStarts, model, 0.5, 1.0);
    }
    if (starts.empty()) {
        // Stopped before any trial: there is nothing to report.
        found.values.fill(NaN);
    }
    result.parameters = found;
    result.evaluation = event.Evaluate(model, found);
    result.uncertainties = ParameterUncertainties(event, model, found);
    if (model.finiteSource && (found[ParameterKey::Rho] <= MinRho * (1 + 1e-9) ||
                               found[ParameterKey::Rho] >= MaxRho * (1 - 1e-9))) {
        // Held at a bound, the disc's radius has no curvature to measure it by.
        result.uncertainties[ParameterKey::Rho] = NaN;
    }
    if (options.progress) {
        options.progress({1, result.evaluation.chi2});
    }
    return result;
}
}  // namespace lens::events::fit
