#pragma once

// The pieces the events library's fits are made of, shared between its files.

#include <ceres/iteration_callback.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "lens/events/event_fit.h"

namespace lens::events::fit {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

/// The range a fitted disc's radius keeps to: below it the disc is a point for any data; above
/// it no disc is a source seen through a point lens.
inline constexpr double MinRho = 1e-6;
inline constexpr double MaxRho = 10;
/// A fitted binary's separation and mass ratio keep to these.
inline constexpr double MinSeparation = 0.01;
inline constexpr double MaxSeparation = 100;
inline constexpr double MinMassRatio = 1e-7;

struct Refined {
    EventParameters parameters;
    bool aborted = false;
};

/// When a descent ends: after this many iterations, or when an iteration lowers the cost by less
/// than this fraction of it.
struct DescentLimits {
    int iterations = 200;
    double functionTolerance = 1e-12;
};

/// Levenberg–Marquardt from `start`; `models`, when given, counts the models computed.
Refined Refine(const ObservedEvent& event, const EventModel& model, const EventParameters& start,
               ceres::IterationCallback& watch, std::atomic<std::size_t>* models = nullptr,
               const DescentLimits& limits = {});

/// The point lens's fit (with a point or finite source), from options.start or from the data.
FitResult FitPointLens(const ObservedEvent& event, const EventModel& model,
                       const FitOptions& options);

/// What the binary's workers share: the best model so far, the models counted, and the progress
/// calls, one at a time.
class BinarySearch {
public:
    explicit BinarySearch(const FitOptions& options) : options_(options) {}

    std::atomic<std::size_t> models{0};

    void Offer(const EventParameters& parameters, double chi2)
    {
        const std::lock_guard lock(mutex_);
        if (chi2 < bestChi2_) {
            bestChi2_ = chi2;
            best_ = parameters;
        }
        shownChi2_ = std::min(shownChi2_, chi2);
    }

    /// A χ² a descent has reached, for the progress only: its parameters come with Offer.
    void OfferChi2(double chi2)
    {
        const std::lock_guard lock(mutex_);
        shownChi2_ = std::min(shownChi2_, chi2);
    }

    /// Progress fractions from here on are of the part of the fit from `from` to `to`.
    void Within(double from, double to)
    {
        const std::lock_guard lock(mutex_);
        from_ = from;
        to_ = to;
    }

    void Report(double fraction)
    {
        const std::lock_guard lock(mutex_);
        if (options_.progress) {
            options_.progress({from_ + (to_ - from_) * fraction, shownChi2_,
                               models.load(std::memory_order_relaxed)});
        }
    }

    bool Stopped() const { return options_.stop.stop_requested(); }
    std::optional<EventParameters> Best() const
    {
        const std::lock_guard lock(mutex_);
        return std::isfinite(bestChi2_) ? std::optional(best_) : std::nullopt;
    }

    double BestChi2() const
    {
        const std::lock_guard lock(mutex_);
        return bestChi2_;
    }

private:
    const FitOptions& options_;
    mutable std::mutex mutex_;
    double bestChi2_ = std::numeric_limits<double>::infinity();
    double shownChi2_ = std::numeric_limits<double>::infinity();
    EventParameters best_;
    double from_ = 0;
    double to_ = 1;
};


/// Ends a descent at a stop request, reports its iterations, and ends early a descent that, after
/// a few iterations, is still far above the best χ² the search has found: its basin is not the
/// best one.
class BinaryWatch final : public ceres::IterationCallback {
public:
    BinaryWatch(BinarySearch& search, double fraction) : search_(search), fraction_(fraction) {}

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override;

private:
    BinarySearch& search_;
    double fraction_;
};

/// The `count` best of a scan's trials (lowest `chi2`, finite only) that are not `near` one
/// already chosen, best first: descents from neighbours on a grid would end in the same minimum.
/// Sorts `trials`.
template <typename Trial, typename Near>
std::vector<const Trial*> BestDistinct(std::vector<Trial>& trials, std::size_t count,
                                       const Near& near)
{
    std::sort(trials.begin(), trials.end(),
              [](const Trial& x, const Trial& y) { return x.chi2 < y.chi2; });
    std::vector<const Trial*> chosen;
    for (const Trial& trial : trials) {
        if (chosen.size() == count || !std::isfinite(trial.chi2)) {
            break;
        }
        if (std::none_of(chosen.begin(), chosen.end(),
                         [&](const Trial* c) { return near(*c, trial); })) {
            chosen.push_back(&trial);
        }
    }
    return chosen;
}

/// Runs work(i) for i from 0 to count − 1 on two threads, each taking the next i in turn.
template <typename Work>
void OnTwoThreads(std::size_t count, const Work& work)
{
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::jthread other(worker);
    worker();
}

/// Evaluates every trial of a scan (`parameters` in, `chi2` out) on two threads until a stop,
/// offers each finite χ² to `search`, and reports progress across the scan as `share` of the
/// search's current span.
template <typename Trial>
void ScanTrials(const ObservedEvent& event, const EventModel& model, std::vector<Trial>& trials,
                BinarySearch& search, double share)
{
    OnTwoThreads(trials.size(), [&](std::size_t i) {
        if (search.Stopped()) {
            return;
        }
        trials[i].chi2 = event.Evaluate(model, trials[i].parameters).chi2;
        search.models.fetch_add(1, std::memory_order_relaxed);
        if (std::isfinite(trials[i].chi2)) {
            search.Offer(trials[i].parameters, trials[i].chi2);
        }
        if (i % 16 == 0) {
            search.Report(share * static_cast<double>(i) / static_cast<double>(trials.size()));
        }
    });
}

/// The descents a binary's search makes: shorter than a point lens's, as the slopes of a
/// finite source's magnification are costly and the last digits of χ² tell nothing here.
inline constexpr DescentLimits BinaryDescentLimits{60, 1e-6};

/// A binary from `start`: a scan around it in t_0, alpha and s, then descents from the best few.
/// The scan repeats for each of `u0Factors`, u_0 times it and t_E divided by it (the point lens's
/// trade of u_0 and t_E against the blend).
inline constexpr double SameTrack[] = {1.0};
EventParameters FitBinaryFrom(const ObservedEvent& event, const EventModel& model,
                              const EventParameters& start, BinarySearch& search,
                              std::span<const double> u0Factors = SameTrack);

/// A binary from the data alone: the point lens, its residuals' anomaly, the caustic placed there.
FitResult SearchPlanet(const ObservedEvent& event, const EventModel& model,
                       const FitOptions& options);

}  // namespace lens::events::fit
