/*
 * Chooses the fitting route: point lenses have their own fit, a binary without a start is searched
 * for from the data, and one with a start is refined around it.
 */
#include "lens/events/event_fit.h"

#include "fit_parts.h"

namespace lens::events {

FitResult FitEvent(const ObservedEvent& event, const EventModel& model, const FitOptions& options)
{
    if (model.lens != EventLens::Binary) {
        return fit::FitPointLens(event, model, options);
    }
    if (!options.start) {
        return fit::SearchPlanet(event, model, options);
    }
    fit::BinarySearch search(options);
    FitResult result;
    result.parameters = fit::FitBinaryFrom(event, model, *options.start, search);
    // A stopped search still yields parameters, its best so far or else the start, so the steps
    // below run either way.
    result.cancelled = options.stop.stop_requested();
    result.evaluation = event.Evaluate(model, result.parameters);
    result.uncertainties = ParameterUncertainties(event, model, result.parameters);
    if (options.progress) {
        options.progress({1, result.evaluation.chi2, search.models.load(std::memory_order_relaxed)});
    }
    return result;
}

}  // namespace lens::events
