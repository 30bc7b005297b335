/*
 * Holds the light curves of one event and scores a lens model against them. The constructor turns
 * errors into weights once, so repeated evaluations during a fit do not redo the division.
 * Evaluate computes the magnification at each time, has SolveFluxes find the source and blend
 * fluxes of each file, then sums the weighted squared residuals.
 */
#include "lens/events/observed_event.h"

#include <cmath>
#include <utility>

namespace lens::events {

ObservedEvent::ObservedEvent(std::vector<Photometry> files) : files_(std::move(files))
{
    // files_ is already filled here, and weights_ gains one entry per file in the same order, so
    // index k means the same file in both.
    for (const Photometry& file : files_) {
        std::vector<double>& weight = weights_.emplace_back(file.error.size());
        for (std::size_t i = 0; i < weight.size(); ++i) {
            weight[i] = 1 / (file.error[i] * file.error[i]);
        }
        points_ += file.time.size();
    }
}

FileFluxes SolveFluxes(std::span<const double> a, std::span<const double> flux,
                       std::span<const double> weight)
{
    // The normal equations of min Σ w (F − s A − b)², 2 × 2.
    double sw = 0, sa = 0, saa = 0, sf = 0, saf = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double w = weight[i];
        const double wa = w * a[i];
        sw += w;
        sa += wa;
        saa += wa * a[i];
        sf += w * flux[i];
        saf += wa * flux[i];
    }
    // With unit weights, a = {1, 3} and flux = {5, 9} give sums 2, 4, 10, 14 and 32, a determinant
    // of 4, and so source 2 and blend 3.
    const double determinant = sw * saa - sa * sa;
    // The determinant is Σw · Σw (A − Ā)²: relative to Σw · Σw A² it is the magnification's
    // relative spread squared, which rounding leaves meaningful only well above 10⁻¹².
    if (!(determinant > 1e-12 * sw * saa)) {
        // With a nearly constant magnification, source and blend cannot be told apart: the
        // weighted mean flux all goes to the blend. The negated test also sends a NaN determinant
        // here.
        return {0, sf / sw};
    }
    return {(sw * saf - sa * sf) / determinant, (saa * sf - sa * saf) / determinant};
}

EventEvaluation ObservedEvent::Evaluate(const EventModel& model,
                                        const EventParameters& parameters) const
{
    EventEvaluation result;
    result.points = points_;
    std::vector<double> a;
    for (std::size_t k = 0; k < files_.size(); ++k) {
        const Photometry& file = files_[k];
        const std::vector<double>& weight = weights_[k];
        const std::size_t n = file.time.size();
        a.resize(n);
        if (model.lens == EventLens::Binary) {
            Magnifications(model, parameters, file.time, a);
        } else if (model.finiteSource) {
            for (std::size_t i = 0; i < n; ++i) {
                a[i] = Magnification(model, parameters, file.time[i]);
            }
        } else {
            // The point source inline, so that the loop vectorises.
            const double t0 = parameters[ParameterKey::T0];
            const double rate = 1 / parameters[ParameterKey::TE];
            const double u0 = parameters[ParameterKey::U0];
            const double u02 = u0 * u0;
            const double* time = file.time.data();
            for (std::size_t i = 0; i < n; ++i) {
                const double tau = (time[i] - t0) * rate;
                const double u2 = u02 + tau * tau;
                a[i] = (u2 + 2) / std::sqrt(u2 * (u2 + 4));
            }
        }
        const FileFluxes fluxes = SolveFluxes(a, file.flux, weight);
        double chi2 = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double residual = file.flux[i] - fluxes.source * a[i] - fluxes.blend;
            chi2 += residual * residual * weight[i];
        }
        result.chi2 += chi2;
        // Pushed in file order, because PointLensResiduals looks fluxes up by file index.
        result.fluxes.push_back(fluxes);
    }
    return result;
}

}  // namespace lens::events
