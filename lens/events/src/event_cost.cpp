#include <Eigen/Dense>
#include <ceres/ceres.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "fit_parts.h"
#include "lens/events/point_lens.h"

namespace lens::events {
namespace fit {
namespace {

/// The rows of the Jacobian of one file: −(g − c₀ A − c₁)/σ with g = source · dA/dp and
/// (c₀, c₁) the weighted least-squares fit of g by the flux columns A and 1.
void ProjectedSlopes(std::size_t n, const std::vector<double>& a, const std::vector<double>& slopes,
                     const std::vector<double>& weight, const std::vector<double>& inverse,
                     double source, double* out)
{
    const std::size_t count = a.size();
    double sw = 0, sa = 0, saa = 0;
    double sg[ParameterKeyCount] = {}, sag[ParameterKeyCount] = {};
    for (std::size_t i = 0; i < count; ++i) {
        const double w = weight[i];
        sw += w;
        sa += w * a[i];
        saa += w * a[i] * a[i];
        for (std::size_t j = 0; j < n; ++j) {
            const double g = source * slopes[i * n + j];
            sg[j] += w * g;
            sag[j] += w * a[i] * g;
        }
    }
    const double determinant = sw * saa - sa * sa;
    const bool separable = determinant > 1e-12 * sw * saa;
    double c0[ParameterKeyCount] = {}, c1[ParameterKeyCount] = {};
    for (std::size_t j = 0; j < n; ++j) {
        if (separable) {
            c0[j] = (sw * sag[j] - sa * sg[j]) / determinant;
            c1[j] = (saa * sg[j] - sa * sag[j]) / determinant;
        } else {
            c1[j] = sg[j] / sw;
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double g = source * slopes[i * n + j];
            out[i * n + j] = -(g - c0[j] * a[i] - c1[j]) * inverse[i];
        }
    }
}

/// The residuals (F − source · A − blend)/σ of every point of every file as functions of the
/// model's parameters alone, the fluxes solved for each evaluation. The Jacobian is Kaufman's
/// (1975) for such separable problems: the slopes of source · A projected off the span of each
/// file's flux columns, so that JᵀJ is the curvature with the fluxes free, and its inverse the
/// parameters' covariance with the fluxes' freedom taken into account.
class EventCost final : public ceres::CostFunction {
public:
    EventCost(const ObservedEvent& event, const EventModel& model,
              std::atomic<std::size_t>* models = nullptr)
        : event_(event), model_(model), keys_(ParameterKeys(model)), models_(models)
    {
        // A binary's magnification switches between methods (point source, its corrections,
        // contour integration) where each meets the accuracy: steps of that size would spoil
        // the slopes taken across a switch, so the fit asks a hundred times finer.
        model_.accuracy = std::min(model.accuracy, 1e-5);
        set_num_residuals(static_cast<int>(event.Points()));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(keys_.size()));
        for (const Photometry& file : event.Files()) {
            times_.insert(times_.end(), file.time.begin(), file.time.end());
            std::vector<double>& inverse = inverseErrors_.emplace_back(file.error.size());
            std::vector<double>& weight = weights_.emplace_back(file.error.size());
            for (std::size_t i = 0; i < inverse.size(); ++i) {
                inverse[i] = 1 / file.error[i];
                weight[i] = inverse[i] * inverse[i];
            }
        }
    }

    EventParameters ParametersOf(const double* values) const
    {
        EventParameters parameters;
        for (std::size_t j = 0; j < keys_.size(); ++j) {
            parameters[keys_[j]] = values[j];
        }
        return parameters;
    }

    bool Evaluate(double const* const* values, double* residuals,
                  double** jacobians) const override
    {
        const EventParameters p = ParametersOf(values[0]);
        const double t0 = p[ParameterKey::T0];
        const double u0 = p[ParameterKey::U0];
        const double tE = p[ParameterKey::TE];
        const double rho = p[ParameterKey::Rho];
        if (!(tE != 0) || (model_.finiteSource && !(rho > 0))) {
            return false;
        }
        double* jacobian = jacobians != nullptr ? jacobians[0] : nullptr;
        if (model_.lens == EventLens::Binary) {
            return EvaluateBinary(p, residuals, jacobian);
        }
        const std::size_t n = keys_.size();
        std::vector<double> a;
        std::vector<double> slopes;  // dA/dp, n per point
        std::size_t row = 0;
        for (std::size_t k = 0; k < event_.Files().size(); ++k) {
            const Photometry& file = event_.Files()[k];
            const std::vector<double>& inverse = inverseErrors_[k];
            const std::vector<double>& weight = weights_[k];
            const std::size_t count = file.time.size();
            a.resize(count);
            slopes.resize(count * n);
            for (std::size_t i = 0; i < count; ++i) {
                const double tau = (file.time[i] - t0) / tE;
                const double u = std::sqrt(u0 * u0 + tau * tau);
                const MagnificationSlopes m = MagnificationAt(model_, u, rho);
                a[i] = m.value;
                // du/dt₀ = −τ/(u t_E), du/du₀ = u₀/u, du/dt_E = −τ²/(u t_E).
                const double byTau = u > 0 ? m.byU * tau / u : 0;
                double* slope = &slopes[i * n];
                slope[0] = -byTau / tE;
                slope[1] = u > 0 ? m.byU * u0 / u : 0;
                slope[2] = -byTau * tau / tE;
                if (n > 3) {
                    slope[3] = m.byRho;
                }
                if (!std::isfinite(a[i])) {
                    return false;
                }
            }
            const FileFluxes fluxes = SolveFluxes(a, file.flux, weight);
            for (std::size_t i = 0; i < count; ++i) {
                residuals[row + i] =
                    (file.flux[i] - fluxes.source * a[i] - fluxes.blend) * inverse[i];
            }
            if (jacobian != nullptr) {
                ProjectedSlopes(n, a, slopes, weight, inverse, fluxes.source,
                                jacobian + row * n);
            }
            row += count;
        }
        return true;
    }

private:
    /// The binary: its magnifications at every time of every file from one prepared lens, and
    /// the slopes by central differences, over steps that move the source a twentieth of its
    /// radius (a thousandth of a ring radius for a point source), fine enough for the caustic
    /// crossings and wide enough above the integrals' errors.
    bool EvaluateBinary(const EventParameters& p, double* residuals, double* jacobian) const
    {
        if (!(p[ParameterKey::S] >= 0) || !(p[ParameterKey::Q] > 0) ||
            !(p[ParameterKey::TE] > 0)) {
            return false;
        }
        const std::size_t n = keys_.size();
        std::vector<double> all;
        Magnifications(model_, p, times_, all);
        Count(1);
        if (!std::all_of(all.begin(), all.end(), [](double x) { return std::isfinite(x); })) {
            return false;
        }
        std::vector<double> allSlopes;
        if (jacobian != nullptr) {
            allSlopes.assign(all.size() * n, 0);
            std::vector<double> plus;
            std::vector<double> minus;
            for (std::size_t j = 0; j < n; ++j) {
                const double h = SlopeStepOf(keys_[j], p);
                EventParameters up = p;
                EventParameters down = p;
                up[keys_[j]] += h;
                down[keys_[j]] -= h;
                Magnifications(model_, up, times_, plus);
                Magnifications(model_, down, times_, minus);
                Count(2);
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const double slope = (plus[i] - minus[i]) / (2 * h);
                    allSlopes[i * n + j] = std::isfinite(slope) ? slope : 0;
                }
            }
        }
        std::vector<double> a;
        std::vector<double> slopes;
        std::size_t row = 0;
        for (std::size_t k = 0; k < event_.Files().size(); ++k) {
            const Photometry& file = event_.Files()[k];
            const std::size_t count = file.time.size();
            a.assign(all.begin() + static_cast<std::ptrdiff_t>(row),
                     all.begin() + static_cast<std::ptrdiff_t>(row + count));
            const FileFluxes fluxes = SolveFluxes(a, file.flux, weights_[k]);
            for (std::size_t i = 0; i < count; ++i) {
                residuals[row + i] =
                    (file.flux[i] - fluxes.source * a[i] - fluxes.blend) * inverseErrors_[k][i];
            }
            if (jacobian != nullptr) {
                slopes.assign(allSlopes.begin() + static_cast<std::ptrdiff_t>(row * n),
                              allSlopes.begin() + static_cast<std::ptrdiff_t>((row + count) * n));
                ProjectedSlopes(n, a, slopes, weights_[k], inverseErrors_[k], fluxes.source,
                                jacobian + row * n);
            }
            row += count;
        }
        return true;
    }

    double SlopeStepOf(ParameterKey key, const EventParameters& p) const
    {
        const double length = model_.finiteSource ? p[ParameterKey::Rho] : 1e-3;
        switch (key) {
        case ParameterKey::T0:
            return 0.05 * length * p[ParameterKey::TE];
        case ParameterKey::U0:
        case ParameterKey::S:
            return 0.05 * length;
        case ParameterKey::TE:
            return 1e-4 * p[ParameterKey::TE];
        case ParameterKey::Rho:
            return 0.01 * p[ParameterKey::Rho];
        case ParameterKey::Q:
            return 0.01 * p[ParameterKey::Q];
        case ParameterKey::Alpha:
            return 0.05 * length * 180 / std::numbers::pi;
        }
        return 1e-6;
    }

    void Count(std::size_t n) const
    {
        if (models_ != nullptr) {
            models_->fetch_add(n, std::memory_order_relaxed);
        }
    }

    const ObservedEvent& event_;
    EventModel model_;
    std::vector<ParameterKey> keys_;
    /// Counts the models computed (a slope's two sides each one), when given.
    std::atomic<std::size_t>* models_ = nullptr;
    std::vector<double> times_;  ///< every file's, one after the other
    std::vector<std::vector<double>> inverseErrors_;
    std::vector<std::vector<double>> weights_;
};

/// True when the Jacobian at `values` is finite and JᵀJ's smallest eigenvalue is at least
/// 10⁻¹² of its largest: curvature enough in every direction for a covariance.
bool WellConditioned(const ceres::CostFunction& cost, const std::vector<double>& values)
{
    const std::size_t n = values.size();
    const std::size_t rows = static_cast<std::size_t>(cost.num_residuals());
    std::vector<double> residuals(rows);
    std::vector<double> jacobian(rows * n);
    const double* parameters[] = {values.data()};
    double* jacobians[] = {jacobian.data()};
    if (!cost.Evaluate(parameters, residuals.data(), jacobians)) {
        return false;
    }
    Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n),
                                                   static_cast<Eigen::Index>(n));
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t m = 0; m < n; ++m) {
                normal(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(m)) +=
                    jacobian[i * n + j] * jacobian[i * n + m];
            }
        }
    }
    if (!normal.allFinite()) {
        return false;
    }
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(normal,
                                                                Eigen::EigenvaluesOnly);
    const Eigen::VectorXd& eigenvalues = solver.eigenvalues();
    return solver.info() == Eigen::Success && eigenvalues(0) > 1e-12 * eigenvalues(eigenvalues.size() - 1);
}

}  // namespace

Refined Refine(const ObservedEvent& event, const EventModel& model, const EventParameters& start,
               ceres::IterationCallback& watch, std::atomic<std::size_t>* models,
               const DescentLimits& limits)
{
    auto* cost = new EventCost(event, model, models);
    const std::vector<ParameterKey> keys = ParameterKeys(model);
    std::vector<double> values;
    for (ParameterKey key : keys) {
        values.push_back(start[key]);
    }
    ceres::Problem problem;
    problem.AddResidualBlock(cost, nullptr, std::vector<double*>{values.data()});
    // Ceres would stop at once at a start it cannot evaluate, and say so on standard error.
    std::vector<double> residuals(event.Points());
    const double* parameterBlocks[] = {values.data()};
    if (!cost->Evaluate(parameterBlocks, residuals.data(), nullptr)) {
        return {start, false};
    }
    for (std::size_t j = 0; j < keys.size(); ++j) {
        const auto bound = [&](double low, double high) {
            problem.SetParameterLowerBound(values.data(), static_cast<int>(j), low);
            problem.SetParameterUpperBound(values.data(), static_cast<int>(j), high);
        };
        switch (keys[j]) {
        case ParameterKey::Rho:
            bound(MinRho, MaxRho);
            break;
        case ParameterKey::S:
            bound(MinSeparation, MaxSeparation);
            break;
        case ParameterKey::Q:
            bound(MinMassRatio, 1);
            break;
        default:
            break;
        }
    }
    ceres::Solver::Options options;
    options.minimizer_type = ceres::TRUST_REGION;
    options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = limits.iterations;
    options.function_tolerance = limits.functionTolerance;
    options.parameter_tolerance = 1e-12;
    options.gradient_tolerance = 1e-14;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.callbacks.push_back(&watch);
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    Refined result{cost->ParametersOf(values.data()),
                   summary.termination_type == ceres::USER_FAILURE};
    if (model.lens != EventLens::Binary) {
        // A point lens looks the same from either side.
        result.parameters[ParameterKey::U0] = std::abs(result.parameters[ParameterKey::U0]);
    }
    result.parameters[ParameterKey::TE] = std::abs(result.parameters[ParameterKey::TE]);
    return result;
}

}  // namespace fit

EventParameters ParameterUncertainties(const ObservedEvent& event, const EventModel& model,
                                       const EventParameters& parameters)
{
    const std::vector<ParameterKey> keys = ParameterKeys(model);
    std::vector<double> values;
    for (ParameterKey key : keys) {
        values.push_back(parameters[key]);
    }
    using fit::NaN;
    EventParameters result;
    result.values.fill(0);
    for (ParameterKey key : keys) {
        result[key] = NaN;
    }
    auto* cost = new fit::EventCost(event, model);
    ceres::Problem problem;
    problem.AddResidualBlock(cost, nullptr, std::vector<double*>{values.data()});
    if (!fit::WellConditioned(*cost, values)) {
        // Ceres would refuse it too, but with a message on standard error.
        return result;
    }
    ceres::Covariance::Options options;
    options.algorithm_type = ceres::DENSE_SVD;
    options.num_threads = 1;
    ceres::Covariance covariance(options);
    std::vector<double> matrix(keys.size() * keys.size(), NaN);
    const std::vector<const double*> blocks{values.data()};
    const bool found = covariance.Compute(blocks, &problem) &&
                       covariance.GetCovarianceBlock(values.data(), values.data(), matrix.data());
    for (std::size_t j = 0; j < keys.size(); ++j) {
        const double variance = matrix[j * keys.size() + j];
        result[keys[j]] = found && variance >= 0 ? std::sqrt(variance) : NaN;
    }
    return result;
}

}  // namespace lens::events
