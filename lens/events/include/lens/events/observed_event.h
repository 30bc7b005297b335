#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "lens/events/event_model.h"
#include "lens/events/photometry.h"

namespace lens::events {

/// A file's source and blend flux: its model flux is F(t) = source · A(t) + blend.
struct FileFluxes {
    double source = 0;
    double blend = 0;
};

/// How well parameters fit an event, with each file's fluxes at their best for them.
struct EventEvaluation {
    double chi2 = 0;          ///< Σ ((F − source · A − blend)/σ_F)² over every point of every file
    std::size_t points = 0;   ///< the number of points summed
    std::vector<FileFluxes> fluxes;  ///< a file, in the order of the event's files
};

/// The photometry of one event from one or more files (telescopes, bands), held ready for
/// evaluating models many times.
class ObservedEvent {
public:
    explicit ObservedEvent(std::vector<Photometry> files);

    const std::vector<Photometry>& Files() const { return files_; }
    std::size_t Points() const { return points_; }

    /// χ² of `parameters`, each file's fluxes found by weighted linear least squares (weights
    /// 1/σ_F²). Safe to call from several threads at once.
    EventEvaluation Evaluate(const EventModel& model, const EventParameters& parameters) const;

private:
    std::vector<Photometry> files_;
    std::vector<std::vector<double>> weights_;  ///< 1/σ_F² of each point
    std::size_t points_ = 0;
};

/// The fluxes of one file for the magnifications `a` of its points, by weighted linear least
/// squares. When the magnification hardly varies over the file, source and blend cannot be told
/// apart: the source flux is then 0 and the blend the weighted mean flux.
FileFluxes SolveFluxes(std::span<const double> a, std::span<const double> flux,
                       std::span<const double> weight);

}  // namespace lens::events
